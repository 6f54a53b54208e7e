#pragma once
// `orn pack`: builds resource bundles, the manifest bundle and the resource manifests from a
// content folder. The content layout is described in kContentLayoutHelp (also `orn pack --help`).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/orn/PackHotfix.h"

namespace orn {

struct PackOptions {
    std::filesystem::path content;
    // The package's streaming assets folder and the resource server's folder; at least one of
    // them. Into the streaming assets the files go below the platform's folder
    // (<streamingAssets>/<platform>/, where the shell reads them) with the manifest in the 5-field
    // form; into the server folder as they are, with the 3-field form.
    std::optional<std::filesystem::path> streamingAssets;
    std::optional<std::filesystem::path> server;
    std::string platform = "Android";  // the manifest bundle's name
    std::int32_t resVersion = 1;       // header version of "ABFiles.txt"
    std::string versionData;           // second header field of "ABFiles.txt"
    // When set, the signed hot-fix package (and its symbols) join the bundles.
    std::optional<HotFixPackOptions> hotfix;
    // When set, the configuration tables of this folder become the resource "Config" (a
    // zlib-compressed SQLite database) beside the bundles (apps/orn/PackConfig.h).
    std::optional<std::filesystem::path> tables;
    // The version record that the server folder's Version.json starts from (AppVersion,
    // IsForcedUpdate, AppDownloadURL, ...); its ResVersion comes from resVersion and its Platform
    // defaults to platform. Without it the record holds only those two.
    std::optional<std::filesystem::path> versionRecord;
    // Warnings (files left out of every bundle) are errors.
    bool strict = false;
    // Writes over an output whose ABFiles.txt already holds resVersion with other content. Devices
    // that have that version never fetch such a change, so it is refused without this.
    bool force = false;
    // Ed25519 private key (PEM) that signs the server's manifest ("ABFiles.txt.sig"); the hot-fix
    // signing key when not given. Without either the server's manifest is unsigned (a warning).
    std::optional<std::filesystem::path> manifestKey;
};

struct PackResult {
    // Every problem found, each naming its file; when not empty nothing has been written.
    std::vector<std::string> errors;
    // What was packed but is probably not what was meant (an empty content folder, files that no
    // bundle takes).
    std::vector<std::string> warnings;
    // The bundle names written, in the order the content folder was walked; the manifest bundle last.
    std::vector<std::string> bundles;
    bool Ok() const { return errors.empty(); }
};

// Checks the whole content first and writes only when everything is valid. Registers the
// standard component types first. Write failures (disk full, permissions) are errors too.
PackResult Pack(const PackOptions& options);

extern const char* const kContentLayoutHelp;

// The engine's component types that documents may use, under their document type names
// ("Text": engine::ui::Text with fields "text" and "color"). Calling it again does nothing.
void RegisterStandardComponents();

}  // namespace orn
