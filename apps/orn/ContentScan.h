#pragma once
// Reading a content folder into a list of bundles to build (see kContentLayoutHelp).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orn {

inline constexpr const char* kBundleListFile = "pack.json";
inline constexpr const char* kSceneType = "Scene";

struct PlannedAsset {
    std::string name;
    std::string type;  // kSceneType for scenes
    std::string entry;
};

struct PlannedBundle {
    std::string name;    // lower case
    std::string source;  // the folder, relative to the content root, for messages
    std::filesystem::path folder;
    std::vector<std::string> dependencies;
    std::vector<PlannedAsset> assets;                    // scenes included, by type
    std::map<std::string, std::filesystem::path> files;  // entry -> file to pack
};

// Problems go to `errors` (each naming its file); scanning goes on past them. Files that no
// bundle takes (in the content root, or in folders without a pack.json above or in them) go to
// `unpacked`, one line per folder.
std::vector<PlannedBundle> ScanContent(const std::filesystem::path& content, std::vector<std::string>& errors,
                                       std::vector<std::string>& unpacked);

}  // namespace orn
