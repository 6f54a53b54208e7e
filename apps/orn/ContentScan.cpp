/*
 * Plans the bundles of a content folder: which exist, which files they hold and which assets those
 * files become. ScanContent first lets FindBundles walk the tree for folders with a list file,
 * then runs CollectFiles and ReadList on each bundle found. That order matters, because ReadList
 * checks listed files against the collected ones and derives the default assets from them.
 * Problems are gathered as text lines, so one run can report many of them. Content files are not
 * opened here; the list files are.
 */
#include "apps/orn/ContentScan.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "engine/app/AtomicFile.h"
#include "engine/bundle/BundleName.h"
#include "engine/core/RelativePath.h"
#include "engine/serialize/JsonMapper.h"

namespace orn {

namespace fs = std::filesystem;

namespace {

// Only the tail of `s` is folded, so `suffix` must be given in lower case. The strict size test
// keeps a file named just ".png" from matching and yielding an asset with an empty name.
bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() > suffix.size() &&
           engine::NormaliseBundleName(s.substr(s.size() - suffix.size())) == suffix;
}

bool IsHidden(const fs::path& p) {
    const std::string n = p.filename().string();
    return !n.empty() && n.front() == '.';
}

// The asset a file becomes by its name, when the bundle does not list its assets.
PlannedAsset ByConvention(const std::string& entry) {
    const std::string file = fs::path(entry).filename().string();
    const struct {
        std::string_view suffix;
        const char* type;
    } kinds[] = {{".scene.json", kSceneType},
                 {".template.json", "Template"},
                 {".atlas.json", "SpriteAtlas"},
                 {".material.json", "Material"},
                 {".bt.json", "BTNodeAsset"},
                 {".gltf", "Mesh"},
                 {".glb", "Mesh"},
                 {".wav", "AudioClip"},
                 {".ogg", "AudioClip"},
                 {".png", "Texture"}};
    // The name is cut from the file name as written, so its case survives:
    // "ui/Login.Template.json" becomes the Template "Login", while the entry keeps the whole path.
    for (const auto& k : kinds)
        if (EndsWith(file, k.suffix)) return {file.substr(0, file.size() - k.suffix.size()), k.type, entry};
    // Only the last extension goes: "a.tar.gz" becomes "a.tar". A name without a dot, or with its
    // only dot in front, is kept whole.
    const std::size_t dot = file.rfind('.');
    return {dot == std::string::npos || dot == 0 ? file : file.substr(0, dot), "RawData", entry};
}

// Files of one bundle folder: everything below it except hidden files, the list file and folders
// that are bundles of their own. Entries use "/" whatever the system's separator.
void CollectFiles(const fs::path& folder, const fs::path& dir, PlannedBundle& bundle) {
    std::vector<fs::directory_entry> items{fs::directory_iterator(dir), fs::directory_iterator()};
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
        if (IsHidden(item.path())) continue;
        if (item.is_directory()) {
            // `folder` stays the bundle's root while `dir` descends, so entries are relative to
            // the bundle at whatever depth they lie.
            if (!fs::exists(item.path() / kBundleListFile)) CollectFiles(folder, item.path(), bundle);
            continue;
        }
        if (!item.is_regular_file()) continue;
        if (dir == folder && item.path().filename() == kBundleListFile) continue;
        bundle.files.emplace(fs::relative(item.path(), folder).generic_string(), item.path());
    }
}

// pack.json as its file is shaped (see kContentLayoutHelp); absent keys stay none.
struct ListedAsset {
    std::optional<std::string> file;
    std::optional<std::string> name;
    std::optional<std::string> type;
};
ORN_JSON_STRICT_RECORD(ListedAsset, file, name, type)

struct BundleList {
    std::vector<std::string> dependencies;
    // The optional tells a missing key from an empty list: without the key all files become assets
    // by name, while an empty list names none.
    std::optional<std::vector<ListedAsset>> assets;
};
ORN_JSON_STRICT_RECORD(BundleList, dependencies, assets)

void ReadList(PlannedBundle& bundle, std::vector<std::string>& errors) {
    const std::string where = fmt::format("{}/{}", bundle.source, kBundleListFile);
    const auto fail = [&](const std::string& reason) {
        errors.push_back(fmt::format("{}: {}", where, reason));
    };
    BundleList list;
    // When the list cannot be read, the bundle stays in the plan without dependencies or assets,
    // and the recorded error tells the caller.
    try {
        engine::ReadJsonInto(engine::ReadWholeFile(bundle.folder / kBundleListFile), list, "");
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    // Folding makes "UI/Login" in a list equal to the "ui/login" that FindBundles derives from the
    // folder. A refused name is reported and left out, and the loop goes on.
    for (const std::string& dep : list.dependencies) {
        // Dependencies are bundle names, so they follow the same rules and case folding.
        if (const auto problem = engine::BundleNameProblem(dep); !problem.empty())
            fail(fmt::format("dependency \"{}\": {}", dep, problem));
        else
            bundle.dependencies.push_back(engine::NormaliseBundleName(dep));
    }
    if (!list.assets) {
        for (const auto& [entry, path] : bundle.files) bundle.assets.push_back(ByConvention(entry));
        return;
    }
    // Only the listed files become assets of their own; every file is still packed, so that
    // entries referenced from listed assets (an atlas's image) resolve.
    for (std::size_t i = 0; i < list.assets->size(); ++i) {
        const ListedAsset& a = (*list.assets)[i];
        if (!a.file) {
            fail(fmt::format("assets[{}] needs a \"file\" string", i));
            continue;
        }
        const std::string& file = *a.file;
        if (const auto problem = engine::EntryNameProblem(file); !problem.empty()) {
            fail(fmt::format("assets[{}]: file \"{}\": {}", i, file, problem));
            continue;
        }
        // The keys come from CollectFiles, so the listed path must match them exactly, case and
        // "/" included. Hidden files and files of nested bundles are not among them.
        if (!bundle.files.contains(file)) {
            fail(fmt::format("assets[{}]: file \"{}\" is not in the bundle folder", i, file));
            continue;
        }
        // The convention supplies both defaults, and the listed keys then replace them one by one:
        // "icons/ok.png" with only the name "tick" becomes the Texture "tick".
        PlannedAsset asset = ByConvention(file);
        bool valid = true;
        // Both keys go through the same check, and a bad name does not stop the type from being
        // checked, so both mistakes show in one run.
        for (const auto& [key, value, target] :
             {std::tuple{"name", &a.name, &asset.name}, std::tuple{"type", &a.type, &asset.type}}) {
            if (!*value) continue;
            if ((*value)->empty()) {
                fail(fmt::format("assets[{}]: \"{}\" must be a non-empty string", i, key));
                valid = false;
                continue;
            }
            *target = **value;
        }
        if (valid) bundle.assets.push_back(std::move(asset));
    }
}

// With five names and `shown` 3 the text is "a, b, c and 2 more".
std::string JoinFirst(const std::vector<std::string>& names, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > shown) text += fmt::format(" and {} more", names.size() - shown);
    return text;
}

// `insideBundle`: the folder belongs to a bundle above it, whose files it is. Files of folders
// that belong to no bundle are left out of every bundle; each such folder is reported.
void FindBundles(const fs::path& content, const fs::path& dir, bool insideBundle,
                 std::vector<PlannedBundle>& out, std::vector<std::string>& unpacked) {
    std::vector<fs::directory_entry> items{fs::directory_iterator(dir), fs::directory_iterator()};
    // Directory order differs between file systems; sorting gives the bundles and the messages a
    // repeatable order.
    std::sort(items.begin(), items.end());
    std::vector<std::string> loose;
    for (const auto& item : items) {
        if (IsHidden(item.path())) continue;
        if (!item.is_directory()) {
            if (!insideBundle && item.is_regular_file()) loose.push_back(item.path().filename().string());
            continue;
        }
        const bool isBundle = fs::exists(item.path() / kBundleListFile);
        if (isBundle) {
            PlannedBundle b;
            b.folder = item.path();
            b.source = fs::relative(item.path(), content).generic_string();
            b.name = engine::NormaliseBundleName(b.source);
            // The bundle is added before the walk goes deeper, so it comes ahead of the bundles
            // nested in it.
            out.push_back(std::move(b));
        }
        // Bundles are walked too, since they may hold other bundles. Once the flag is true it
        // stays true all the way down, which keeps their ordinary subfolders from being reported
        // as unpacked.
        FindBundles(content, item.path(), insideBundle || isBundle, out, unpacked);
    }
    if (loose.empty()) return;
    // Files in the root get a line each, because the advice is to move them; any other folder gets
    // one line that counts its files.
    if (dir == content) {
        for (const std::string& file : loose)
            unpacked.push_back(
                fmt::format("{}: the file is in no bundle folder, so it is not packed (move it "
                            "into a folder with a {})",
                            (content / file).string(), kBundleListFile));
    } else {
        unpacked.push_back(fmt::format(
            "{}: the folder has {} file{} ({}) but no {}, so none of them is packed; add a {} to make it "
            "a bundle",
            fs::relative(dir, content).generic_string(), loose.size(), loose.size() == 1 ? "" : "s",
            JoinFirst(loose, 3), kBundleListFile, kBundleListFile));
    }
}

}  // namespace

std::vector<PlannedBundle> ScanContent(const fs::path& content, std::vector<std::string>& errors,
                                       std::vector<std::string>& unpacked) {
    std::vector<PlannedBundle> bundles;
    std::error_code ec;
    // With the error code a missing or unreadable path becomes a message instead of an exception.
    if (!fs::is_directory(content, ec)) {
        errors.push_back(fmt::format("{}: not a folder", content.string()));
        return bundles;
    }
    if (fs::exists(content / kBundleListFile))
        errors.push_back(
            fmt::format("{}: the content root cannot be a bundle; put bundles in folders below it",
                        (content / kBundleListFile).string()));
    try {
        FindBundles(content, content, false, bundles, unpacked);
        // Names are compared after folding, so the folders "UI" and "ui" clash here on a file
        // system that keeps them apart. The map holds the first folder with a name, which the
        // message for the second one cites.
        std::map<std::string, std::string> seen;
        for (PlannedBundle& b : bundles) {
            if (const auto problem = engine::BundleNameProblem(b.name); !problem.empty())
                errors.push_back(fmt::format("{}: bundle name \"{}\": {}", b.source, b.name, problem));
            if (const auto [it, added] = seen.emplace(b.name, b.source); !added)
                errors.push_back(fmt::format("{}: bundle name \"{}\" is also the name of {}", b.source,
                                             b.name, it->second));
            CollectFiles(b.folder, b.folder, b);
            ReadList(b, errors);
        }
    } catch (const fs::filesystem_error& e) {
        // A file system failure ends the scan early and the bundles may be only partly filled in.
        // Callers must therefore look at `errors` before using the list, as Pack does before it
        // writes.
        errors.push_back(e.what());
    }
    return bundles;
}

}  // namespace orn
