#pragma once
// `orn pack`: builds resource bundles, the manifest bundle and the resource manifests from a
// content folder. The content layout is described in kContentLayoutHelp (also `orn pack --help`).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orn {

struct PackOptions {
    std::filesystem::path content;
    // Where the package's streaming assets are written (manifest in the 5-field form) and the
    // resource server's folder (3-field form); at least one of them.
    std::optional<std::filesystem::path> streamingAssets;
    std::optional<std::filesystem::path> server;
    std::string platform = "Android";  // the manifest bundle's name
    std::int32_t resVersion = 1;       // header version of "ABFiles.txt"
    std::string versionData;           // second header field of "ABFiles.txt"
};

struct PackResult {
    // Every problem found, each naming its file; when not empty nothing has been written.
    std::vector<std::string> errors;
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
