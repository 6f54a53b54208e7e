/*
 * Packs a content folder into bundles, a configuration database and manifests for one or two
 * outputs. Pack first scans, decodes and cross-checks, putting problems into one error list, and
 * goes on to write only if that list is empty. The BundleWriter objects made while checking are
 * used twice afterwards: to compute digests in a scratch folder, which are compared with the
 * manifest an output already holds, and to write the real files. For each output the manifests
 * come last, because they are computed from the files on disk.
 */
#include "apps/orn/Pack.h"

#include <stdlib.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "apps/orn/ContentScan.h"
#include "apps/orn/PackConfig.h"
#include "apps/orn/PackReferences.h"
#include "apps/orn/PackTemplates.h"
#include "engine/app/AtomicFile.h"
#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/BundleName.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/RelativePath.h"
#include "engine/core/WholeFile.h"
#include "engine/serialize/ObjectDocument.h"
#include "shell/update/ABResInfo.h"
#include "shell/update/VersionInfo.h"
#include "shell/update/codec/Ed25519.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/ManifestSignature.h"

namespace orn {

namespace fs = std::filesystem;

// The file is written with this spelling. Bundle names are lower case, so clashes are looked up
// with the lower-case one.
constexpr const char* kConfigResource = "Config";
constexpr const char* kConfigResourceLower = "config";

// The suffix table in this text restates the one in ByConvention in ContentScan.cpp, so a new kind
// of file has to be added in both.
const char* const kContentLayoutHelp = R"(Content layout:
  <content>/<bundle folder>/pack.json   marks a bundle; the bundle's name is the folder's path
                                        below <content>, in lower case ("UI/Login" -> "ui/login");
                                        only ASCII letters have a lower case here, so folder names
                                        with other characters are refused, as are names with "|",
                                        line breaks or other control characters (the resource
                                        manifest cannot carry them; file names neither)
  pack.json: {"dependencies": ["<bundle>", ...], "assets": [{"file": ..., "name": ..., "type": ...}]}
    both keys optional, no others; dependencies are bundle names (lower-cased like folders).
    Without "assets" every file below the folder (hidden files and folders with their own
    pack.json excepted) becomes an asset by its name:
      X.template.json -> Template "X"      X.scene.json    -> scene "X"
      X.png           -> Texture "X"       X.atlas.json    -> SpriteAtlas "X"
      X.material.json -> Material "X"      X.bt.json       -> BTNodeAsset "X"
      X.gltf, X.glb   -> Mesh "X"          X.wav, X.ogg    -> AudioClip "X"
      anything else   -> RawData "X" (last extension dropped; a .gltf's .bin buffer, say)
    With "assets" only the listed files are assets (name and type default as above; type may be
    any registered asset type, or "Scene"); the other files are packed as RawData assets named
    by their path in the folder (an atlas image, say).
Output, in <streaming-assets>/<platform>/ (where the shell reads the package's bundles) and in
<server> (the resource base the version record names):
  <bundle name>        one bundle file per bundle (a ZIP with a bundle.json index)
  <platform>           the manifest bundle with the asset "AssetBundleManifest"
  ABFiles.txt          the resource manifest: "<res-version>|<version-data>", then
                       File|MD5|Size|True|<res-version> (streaming assets) or File|MD5|Size (server)
  ABFiles.txt.sig      (server only) its Ed25519 signature, 128 hex digits, made with
                       --manifest-key (or --signing-key); the shell refuses a server manifest without it
Every problem is reported before anything is written; then the exit status is 1.)";

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    return engine::ReadWholeFileBytes(file);
}

// Decoding every asset and parsing every scene catches in the packer what would otherwise only
// fail on a device.
void CheckAsset(const PlannedBundle& b, const PlannedAsset& a, const std::vector<std::uint8_t>& bytes,
                const std::map<std::string, std::vector<std::uint8_t>>& contents,
                std::vector<std::string>& errors) {
    const std::string where = fmt::format("{}/{}", b.source, a.entry);
    try {
        // Scenes are parsed as object documents and do not go through the asset decoders, so their
        // type is handled before the lookup of known types.
        if (a.type == kSceneType) {
            const auto doc = engine::ObjectDocument::Parse(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), where);
            if (!doc->IsScene())
                errors.push_back(where + ": a scene file must be a scene document {\"objects\": [...]}");
            return;
        }
        if (!engine::AssetDecoders::IsKnown(a.type)) {
            errors.push_back(fmt::format("{}: unknown asset type \"{}\"", where, a.type));
            return;
        }
        // The source folder stands in for the bundle name, so messages point at the content file.
        const engine::AssetSource source{
            a.name, b.source, a.entry, bytes, [&](std::string_view entry) {
                // Entries are looked up among the files already read for this bundle, not only its
                // listed assets. That is how an atlas finds an image that is no asset of its own,
                // while a path into another bundle fails.
                engine::CheckRelativePath(entry, "entry");
                const auto it = contents.find(std::string(entry));
                if (it == contents.end())
                    throw std::runtime_error(
                        fmt::format("\"{}\" is not a file of bundle folder {}", entry, b.source));
                return it->second;
            }};
        // The decoded result is dropped; the call is made for the exceptions it throws on bad
        // content.
        engine::AssetDecoders::Decode(a.type, source);
    } catch (const engine::DocumentError& e) {
        errors.push_back(e.what());
    } catch (const std::exception& e) {
        const std::string message = e.what();
        // Some messages already begin with the file's path. The test keeps it from appearing
        // twice: "ui/a.png: bad" stays as it is, while "bad" becomes "ui/a.png: bad".
        errors.push_back(message.starts_with(where) ? message : fmt::format("{}: {}", where, message));
    }
}

void CheckDependencies(const std::vector<PlannedBundle>& bundles, const std::string& platform,
                       std::vector<std::string>& errors) {
    std::map<std::string, const PlannedBundle*> byName;
    // The map points into `bundles`, which stays unchanged during the check. Of two bundles with
    // one name the first is kept; ScanContent has already reported the second.
    for (const auto& b : bundles) byName.emplace(b.name, &b);
    // The manifest bundle is named after the platform, so a content bundle of that name would be
    // written to the same file.
    if (byName.contains(platform))
        errors.push_back(fmt::format("{}: the bundle name \"{}\" is taken by the manifest bundle",
                                     byName[platform]->source, platform));
    for (const auto& b : bundles)
        for (const auto& d : b.dependencies) {
            if (d == b.name)
                errors.push_back(
                    fmt::format("{}/{}: the bundle depends on itself", b.source, kBundleListFile));
            else if (!byName.contains(d))
                errors.push_back(fmt::format("{}/{}: dependency \"{}\" is not a bundle of the content",
                                             b.source, kBundleListFile, d));
        }
    // Cycles: a depth-first walk with the path on a stack; each cycle is reported once, at the
    // bundle where the walk closes it.
    std::map<std::string, int> state;  // 0 new, 1 on the stack, 2 done
    // A std::function is used because the lambda has to call itself. A name not met before reads
    // as 0, since operator[] adds it with that value.
    std::function<void(const PlannedBundle&)> visit = [&](const PlannedBundle& b) {
        state[b.name] = 1;
        for (const auto& d : b.dependencies) {
            const auto it = byName.find(d);
            // Unknown and self dependencies were reported in the loop above, so the walk passes
            // over them.
            if (it == byName.end() || d == b.name) continue;
            // If a needs b, b needs c and c needs a, the walk from a marks all three with 1; c
            // then finds a still on the stack, and the error names c's list file.
            if (state[d] == 1)
                errors.push_back(
                    fmt::format("{}/{}: dependency \"{}\" closes a cycle", b.source, kBundleListFile, d));
            else if (state[d] == 0)
                visit(*it->second);
        }
        // Marking the bundle as done lets two others share it as a dependency without a second
        // walk and without looking like a cycle.
        state[b.name] = 2;
    };
    // The walk starts from each bundle not yet visited, since the first one need not lead to the
    // others.
    for (const auto& b : bundles)
        if (state[b.name] == 0) visit(b);
}

// The server's version record: the given one with this pack's resource version. A record that
// names another resource version or platform is an error, not something to overrule quietly.
Orn::VersionInfo MakeVersionRecord(const PackOptions& options, std::vector<std::string>& errors) {
    Orn::VersionInfo record;
    if (options.versionRecord) {
        const std::string where = options.versionRecord->string();
        try {
            std::optional<Orn::VersionInfo> read =
                Orn::VersionInfo::FromJson(engine::ReadWholeFile(*options.versionRecord));
            // FromJson can return nothing without throwing, so that case is turned into an
            // exception to share the error path below.
            if (!read) throw std::runtime_error("the record is null");
            record = std::move(*read);
        } catch (const std::exception& e) {
            errors.push_back(fmt::format("{}: {}", where, e.what()));
            // The unfilled record can be returned because the error just added keeps Pack from
            // writing it.
            return record;
        }
        // Zero counts as not given. With --res-version 8 a record saying 0 is accepted and gets 8,
        // while one saying 7 is an error.
        if (record.ResVersion != 0 && record.ResVersion != options.resVersion)
            errors.push_back(
                fmt::format("{}: ResVersion {} differs from --res-version {}; leave ResVersion out of "
                            "the record (orn pack writes it)",
                            where, record.ResVersion, options.resVersion));
        if (record.Platform && *record.Platform != options.platform)
            errors.push_back(fmt::format("{}: Platform \"{}\" differs from --platform {}", where,
                                         *record.Platform, options.platform));
    }
    record.Platform = options.platform;
    record.ResVersion = options.resVersion;
    return record;
}

// The files named in `files` must already lie in `out`, because their digests and sizes are read
// from there. One pass prepares both manifest forms, and `streaming` picks the one to write.
void WriteManifests(const fs::path& out, const std::vector<std::string>& files, const PackOptions& options,
                    const Orn::VersionInfo& record, bool streaming,
                    const Orn::Ed25519Signer* manifestSigner) {
    Orn::ABResInfo info;
    info.Version = options.resVersion;
    info.VersionData = options.versionData;
    // For version 12 and version data "1.0" the first line is "12|1.0". The separators are not
    // escaped, which is why Pack refuses "|" and line breaks in the version data.
    std::string threeField = fmt::format("{}|{}\n", options.resVersion, options.versionData);
    for (const std::string& name : files) {
        std::int64_t size = 0;
        auto entry = std::make_shared<Orn::ABResFile>();
        entry->File = name;
        // MD5File also sets `size` through its reference, so the entry's size may be taken only
        // after this call.
        entry->MD5 = Orn::MD5Utils::MD5File(out / name, size);
        entry->Size = static_cast<std::uint64_t>(size);
        entry->isStreaming = true;
        entry->Version = options.resVersion;
        threeField += fmt::format("{}|{}|{}\n", entry->File, entry->MD5, entry->Size);
        info.dicFileInfo.Add(std::move(entry));
    }
    const std::string manifest = streaming ? info.GetFileText(options.resVersion) : threeField;
    engine::WriteFileAtomically(out / "ABFiles.txt", manifest);
    if (!streaming) {
        // The shell uses the server's manifest only with a valid signature; without a key the old
        // signature must not stay beside a new manifest.
        const fs::path signatureFile = out / ("ABFiles.txt" + std::string(Orn::kManifestSignatureSuffix));
        if (manifestSigner) {
            // The signature covers exactly the bytes written to ABFiles.txt, so the text must not
            // change between the two steps.
            const auto signature = manifestSigner->Sign(
                std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
            engine::WriteFileAtomically(signatureFile, Orn::ManifestSignatureText(signature));
        } else {
            // Removing a file that does not exist is no error, so a first unsigned pack passes
            // here too.
            fs::remove(signatureFile);
        }
        // The version record of this content for `orn serve` (which fills in its own ResURL) or as a
        // starting point for a production version server.
        engine::WriteFileAtomically(out / "Version.json", record.ToJson());
    }
}

// A private folder below the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "orn-pack-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and `pattern`
        // holds the real path only afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder in " +
                                     fs::temp_directory_path().string());
        path = pattern;
    }
    ~ScratchFolder() {
        // A destructor must not throw, so a failure to remove the folder is ignored.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // A copy would remove the folder while the other object still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return path; }

private:
    fs::path path;
};

// File name -> MD5 of everything this run would write, from a scratch copy (bundle files are
// byte-identical for identical content, so equal digests mean equal content).
std::map<std::string, std::string> StagedDigests(const std::vector<engine::BundleWriter>& writers,
                                                 const ConfigBuild& config, const PackOptions& options) {
    // The folder disappears when the function returns or throws; the digests are plain strings and
    // do not depend on it.
    ScratchFolder scratch;
    std::map<std::string, std::string> digests;
    std::int64_t size = 0;
    for (const auto& w : writers) {
        const fs::path file = scratch.Path() / w.GetIndex().name;
        w.Write(file);
        digests[w.GetIndex().name] = Orn::MD5Utils::MD5File(file, size);
    }
    // The database is digested along with the bundles because Pack lists it in the manifest too.
    // If it were left out, CheckResVersionUnchanged would see it as a file that had been dropped
    // and refuse an unchanged pack.
    if (options.tables) {
        const fs::path file = scratch.Path() / kConfigResource;
        engine::WriteFileAtomically(file,
                                    std::string_view(reinterpret_cast<const char*>(config.compressed.data()),
                                                     config.compressed.size()));
        digests[kConfigResource] = Orn::MD5Utils::MD5File(file, size);
    }
    return digests;
}

// A resource version names one content for good: devices compare versions before digests, so new
// content under a version they already have never reaches them.
void CheckResVersionUnchanged(const fs::path& out, const std::map<std::string, std::string>& digests,
                              const PackOptions& options, std::vector<std::string>& errors) {
    const fs::path manifest = out / "ABFiles.txt";
    std::error_code ec;
    // Without a manifest the output holds no earlier version to compare with.
    if (!fs::is_regular_file(manifest, ec)) return;
    std::optional<Orn::ABResInfo> existing;
    try {
        existing.emplace(engine::ReadWholeFile(manifest), false);
    } catch (const std::exception&) {
        return;  // not ours to judge: it is replaced like any other file
    }
    // Content under another version number may differ freely, so nothing more is compared.
    if (existing->Version != options.resVersion) return;
    std::vector<std::string> changed;
    for (const auto& [file, md5] : digests) {
        const Orn::ABResFile* entry = existing->dicFileInfo.Find(file);
        // This direction finds files that are new or whose content changed.
        if (!entry || entry->MD5 != md5) changed.push_back(file);
    }
    // The other direction finds files the old manifest lists and this build no longer makes; a
    // removal changes the content as well.
    for (const auto& entry : existing->dicFileInfo)
        if (!digests.contains(entry->File)) changed.push_back(entry->File);
    if (changed.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < changed.size() && i < 5; ++i) list += (i ? ", " : "") + changed[i];
    if (changed.size() > 5) list += fmt::format(" and {} more", changed.size() - 5);
    errors.push_back(fmt::format(
        "{} already holds resource version {} with other content ({} differ{}): devices that have version {} "
        "would never fetch this change; pack it under a higher --res-version (or pass --force to overwrite "
        "version {} anyway)",
        manifest.string(), options.resVersion, list, changed.size() == 1 ? "s" : "", options.resVersion,
        options.resVersion));
}

}  // namespace

PackResult Pack(const PackOptions& options) {
    RegisterStandardComponents();
    PackResult result;
    // The reference points into `result`, so whichever return is taken hands the collected errors
    // to the caller.
    auto& errors = result.errors;
    // The checks from here on record problems without returning, so that a single run shows as
    // many as possible.
    if (!options.streamingAssets && !options.server)
        errors.push_back("no output: give the streaming assets folder, the server folder or both");
    // The platform serves both as a bundle name and as a folder name. Bundle names may contain
    // "/", as in "ui/login", so separators need the second test.
    if (const auto problem = engine::BundleNameProblem(options.platform); !problem.empty())
        errors.push_back(fmt::format("platform \"{}\": {}", options.platform, problem));
    else if (options.platform.find_first_of("/\\") != std::string::npos)
        errors.push_back(fmt::format("platform \"{}\": must be a single name", options.platform));
    if (options.versionData.find_first_of("|\n\r") != std::string::npos)
        errors.push_back("version data may not contain \"|\" or line breaks");
    const Orn::VersionInfo record = MakeVersionRecord(options, errors);

    std::vector<std::string> unpacked;
    const std::vector<PlannedBundle> bundles = ScanContent(options.content, errors, unpacked);
    // Strict mode only changes which list receives these lines, but in the error list they stop
    // the pack.
    for (std::string& line : unpacked) (options.strict ? errors : result.warnings).push_back(std::move(line));
    // The warning is held back when there are errors, since a missing content folder would also
    // leave the list empty.
    if (bundles.empty() && errors.empty())
        result.warnings.push_back(fmt::format(
            "{}: no bundle folders (folders with a {}) found; only the manifest bundle is written",
            options.content.string(), kBundleListFile));
    CheckDependencies(bundles, options.platform, errors);
    CheckTemplateContent(bundles, errors, result.warnings);

    std::vector<engine::BundleWriter> writers;
    engine::BundleManifestWriter::DependencyMap dependencies;
    for (const PlannedBundle& b : bundles) {
        // The whole bundle is read before its first asset is checked, because decoding one asset
        // may ask for another file of the bundle.
        std::map<std::string, std::vector<std::uint8_t>> contents;
        for (const auto& [entry, file] : b.files) {
            if (const auto problem = engine::EntryNameProblem(entry); !problem.empty()) {
                errors.push_back(fmt::format("{}/{}: file name: {}", b.source, entry, problem));
                continue;
            }
            try {
                contents.emplace(entry, ReadBytes(file));
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        }
        // A refused name was already reported by ScanContent. The bundle then gets no writer, but
        // its files have been read and their own problems recorded.
        if (engine::BundleNameProblem(b.name).empty()) {
            engine::BundleWriter writer(b.name);
            std::set<std::string> used;
            for (const PlannedAsset& a : b.assets) {
                const auto it = contents.find(a.entry);
                if (it == contents.end()) continue;  // already reported
                CheckAsset(b, a, it->second, contents, errors);
                // These two kinds are documents that can refer to other content, so they are also
                // checked against the complete list of bundles.
                if (a.type == kSceneType || a.type == "Template")
                    CheckDocumentReferences(
                        b, a,
                        std::string_view(reinterpret_cast<const char*>(it->second.data()), it->second.size()),
                        bundles, errors);
                try {
                    if (a.type == kSceneType)
                        writer.AddScene(a.name, a.entry, it->second);
                    else
                        writer.AddAsset(a.name, a.type, a.entry, it->second);
                    // The entry is marked after the writer accepted it; entries left unmarked are
                    // added as RawData below.
                    used.insert(a.entry);
                } catch (const std::invalid_argument& e) {
                    errors.push_back(fmt::format("{}/{}: {}", b.source, a.entry, e.what()));
                }
            }
            // Files that are no asset of their own (an atlas's image in a listed bundle) travel as
            // plain entries under a name that cannot clash with the listed assets.
            for (const auto& [entry, bytes] : contents)
                if (!used.contains(entry)) try {
                        writer.AddAsset(entry, "RawData", entry, bytes);
                    } catch (const std::invalid_argument& e) {
                        errors.push_back(fmt::format("{}/{}: {}", b.source, entry, e.what()));
                    }
            writers.push_back(std::move(writer));
        }
        dependencies[b.name] = b.dependencies;
    }
    if (options.hotfix) {
        // This must run before the hot-fix bundles enter `dependencies`, or they would clash with
        // themselves.
        for (const char* name : {kHotFixBundleName, kHotFixSymbolBundleName})
            if (dependencies.contains(name))
                errors.push_back(fmt::format("bundle \"{}\" is reserved for the hot-fix package", name));
        for (engine::BundleWriter& writer : BuildHotFixBundles(*options.hotfix, errors)) {
            // The empty list still gives the bundle a place in the map from which the manifest
            // bundle is made.
            dependencies[writer.GetIndex().name] = {};
            writers.push_back(std::move(writer));
        }
    }
    // Stays empty without tables, so later uses are guarded by `options.tables`.
    ConfigBuild config;
    if (options.tables) {
        // The shell fetches it by this exact name; a bundle "config" would share its file on
        // file systems that ignore case.
        if (dependencies.contains(kConfigResourceLower))
            errors.push_back(fmt::format("bundle \"{}\" clashes with the configuration database \"{}\"",
                                         kConfigResourceLower, kConfigResource));
        config = BuildConfigDatabase(*options.tables);
        errors.insert(errors.end(), config.errors.begin(), config.errors.end());
    }
    std::optional<Orn::Ed25519Signer> manifestSigner;
    if (options.server) {
        // An explicit manifest key wins; otherwise the hot-fix signing key is used, and with
        // neither there is none.
        const std::optional<fs::path> key =
            options.manifestKey
                ? options.manifestKey
                : (options.hotfix ? std::optional<fs::path>(options.hotfix->signingKey) : std::nullopt);
        if (key) {
            try {
                // Loading the key now, not when signing, lets a bad key file stop the run before
                // an output is touched.
                manifestSigner.emplace(Orn::Ed25519Signer::FromPemFile(*key));
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        } else {
            result.warnings.push_back(
                "the server's ABFiles.txt is not signed (no --manifest-key or --signing-key): every build "
                "refuses it");
        }
    }
    // Here checking ends and writing begins: problems from all the steps above are returned
    // together, and no output has been changed.
    if (!errors.empty()) return result;

    try {
        // Made last because it needs the finished dependency map, hot-fix bundles included. It
        // joins `writers`, so it is digested, written and listed like the other bundles.
        writers.push_back(engine::BundleManifestWriter::Make(options.platform, dependencies));
        std::vector<std::string> files;
        // These names must match the ones StagedDigests uses, since a later run compares its
        // digests with the manifest written from this list.
        for (const auto& w : writers) files.push_back(w.GetIndex().name);
        if (options.tables) files.push_back(kConfigResource);
        std::optional<fs::path> platformFolder;
        // The streaming assets get a subfolder per platform, while the server folder is used as
        // given.
        if (options.streamingAssets) platformFolder = *options.streamingAssets / options.platform;
        // Both outputs are checked before either is written, so a refused version leaves both as
        // they were. With force the scratch copy is not made at all.
        if (!options.force) {
            const std::map<std::string, std::string> digests = StagedDigests(writers, config, options);
            for (const auto& out : {platformFolder, options.server})
                if (out) CheckResVersionUnchanged(*out, digests, options, errors);
            if (!errors.empty()) return result;
        }
        for (const auto& [out, streaming] :
             {std::pair{platformFolder, true}, std::pair{options.server, false}}) {
            if (!out) continue;
            // Bundles and database go first, because WriteManifests reads them back from this
            // folder.
            for (const auto& w : writers) w.Write(*out / w.GetIndex().name);
            if (options.tables)
                engine::WriteFileAtomically(
                    *out / kConfigResource,
                    std::string_view(reinterpret_cast<const char*>(config.compressed.data()),
                                     config.compressed.size()));
            WriteManifests(*out, files, options, record, streaming,
                           manifestSigner ? &*manifestSigner : nullptr);
        }
        // The names are handed over only after all outputs are complete, so a failed run reports
        // no bundles.
        result.bundles = std::move(files);
    } catch (const std::exception& e) {
        errors.push_back(e.what());
    }
    return result;
}

}  // namespace orn
