#include "apps/orn/ContentScan.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/RelativePath.h"

namespace orn {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() > suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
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
                 {".png", "Texture"}};
    for (const auto& k : kinds)
        if (EndsWith(file, k.suffix)) return {file.substr(0, file.size() - k.suffix.size()), k.type, entry};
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
            if (!fs::exists(item.path() / kBundleListFile)) CollectFiles(folder, item.path(), bundle);
            continue;
        }
        if (!item.is_regular_file()) continue;
        if (dir == folder && item.path().filename() == kBundleListFile) continue;
        bundle.files.emplace(fs::relative(item.path(), folder).generic_string(), item.path());
    }
}

void ReadList(PlannedBundle& bundle, std::vector<std::string>& errors) {
    const fs::path listPath = bundle.folder / kBundleListFile;
    const std::string where = fmt::format("{}/{}", bundle.source, kBundleListFile);
    const auto fail = [&](const std::string& reason) {
        errors.push_back(fmt::format("{}: {}", where, reason));
    };
    std::ifstream in(listPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    json list;
    try {
        list = json::parse(text.str());
    } catch (const json::parse_error& e) {
        fail(fmt::format("invalid JSON at byte {}", e.byte));
        return;
    }
    if (!list.is_object()) return fail("expected a JSON object");
    bool explicitAssets = false;
    for (const auto& [key, value] : list.items()) {
        if (key == "dependencies") {
            if (!value.is_array()) {
                fail("\"dependencies\" must be an array of bundle names");
                continue;
            }
            for (const json& d : value) {
                if (!d.is_string()) {
                    fail("\"dependencies\" must be an array of bundle names");
                    continue;
                }
                const std::string dep = d.get<std::string>();
                if (const auto problem = engine::RelativePathProblem(dep); !problem.empty())
                    fail(fmt::format("dependency \"{}\": {}", dep, problem));
                else
                    bundle.dependencies.push_back(dep);
            }
        } else if (key == "assets") {
            explicitAssets = true;
            if (!value.is_array()) {
                fail("\"assets\" must be an array");
                continue;
            }
            for (std::size_t i = 0; i < value.size(); ++i) {
                const json& a = value[i];
                if (!a.is_object() || !a.contains("file") || !a["file"].is_string()) {
                    fail(fmt::format("assets[{}] needs a \"file\" string", i));
                    continue;
                }
                const std::string file = a["file"].get<std::string>();
                if (const auto problem = engine::RelativePathProblem(file); !problem.empty()) {
                    fail(fmt::format("assets[{}]: file \"{}\": {}", i, file, problem));
                    continue;
                }
                if (!bundle.files.contains(file)) {
                    fail(fmt::format("assets[{}]: file \"{}\" is not in the bundle folder", i, file));
                    continue;
                }
                PlannedAsset asset = ByConvention(file);
                for (const auto& [k, v] : a.items()) {
                    if (k == "file") continue;
                    if ((k != "name" && k != "type") || !v.is_string() || v.get<std::string>().empty()) {
                        fail(fmt::format("assets[{}]: \"{}\" is not a known key with a non-empty string", i,
                                         k));
                        continue;
                    }
                    (k == "name" ? asset.name : asset.type) = v.get<std::string>();
                }
                bundle.assets.push_back(std::move(asset));
            }
        } else {
            fail(fmt::format("unknown key \"{}\"", key));
        }
    }
    if (explicitAssets) {
        // Only listed files are packed, and the files an atlas uses: keep every file so that
        // entries referenced from listed assets still resolve.
        return;
    }
    for (const auto& [entry, path] : bundle.files) bundle.assets.push_back(ByConvention(entry));
}

void FindBundles(const fs::path& content, const fs::path& dir, std::vector<PlannedBundle>& out) {
    std::vector<fs::directory_entry> items{fs::directory_iterator(dir), fs::directory_iterator()};
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
        if (IsHidden(item.path()) || !item.is_directory()) continue;
        if (fs::exists(item.path() / kBundleListFile)) {
            PlannedBundle b;
            b.folder = item.path();
            b.source = fs::relative(item.path(), content).generic_string();
            b.name = Lower(b.source);
            out.push_back(std::move(b));
        }
        FindBundles(content, item.path(), out);
    }
}

}  // namespace

std::vector<PlannedBundle> ScanContent(const fs::path& content, std::vector<std::string>& errors) {
    std::vector<PlannedBundle> bundles;
    std::error_code ec;
    if (!fs::is_directory(content, ec)) {
        errors.push_back(fmt::format("{}: not a folder", content.string()));
        return bundles;
    }
    if (fs::exists(content / kBundleListFile))
        errors.push_back(
            fmt::format("{}: the content root cannot be a bundle; put bundles in folders below it",
                        (content / kBundleListFile).string()));
    try {
        FindBundles(content, content, bundles);
        std::map<std::string, std::string> seen;
        for (PlannedBundle& b : bundles) {
            if (const auto problem = engine::RelativePathProblem(b.name); !problem.empty())
                errors.push_back(fmt::format("{}: bundle name \"{}\": {}", b.source, b.name, problem));
            if (const auto [it, added] = seen.emplace(b.name, b.source); !added)
                errors.push_back(fmt::format("{}: bundle name \"{}\" is also the name of {}", b.source,
                                             b.name, it->second));
            CollectFiles(b.folder, b.folder, b);
            ReadList(b, errors);
        }
    } catch (const fs::filesystem_error& e) {
        errors.push_back(e.what());
    }
    return bundles;
}

}  // namespace orn
