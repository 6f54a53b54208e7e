#pragma once
// The index entry "bundle.json" of a bundle file:
//   {"name": "<bundle>", "assets": [{"name": ..., "type": ..., "entry": ...}, ...],
//    "scenes": [{"name": ..., "entry": ...}, ...]}
// Bundle names, asset names and entries are checked paths (see engine/core/RelativePath.h); asset (name,
// type) pairs, scene names and entries are unique; "bundle.json" itself is no asset entry.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/serialize/JsonRecord.h"

namespace engine {

inline constexpr std::string_view kBundleIndexEntry = "bundle.json";

class BundleIndexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BundleAssetEntry {
    std::string name;
    std::string type;
    std::string entry;
};

struct BundleSceneEntry {
    std::string name;
    std::string entry;
};

// The index's fields; missing ones stay empty and are refused by Check, unknown keys are refused.
ORN_JSON_STRICT_RECORD(BundleAssetEntry, name, type, entry)
ORN_JSON_STRICT_RECORD(BundleSceneEntry, name, entry)

struct BundleIndex {
    std::string name;
    std::vector<BundleAssetEntry> assets;
    std::vector<BundleSceneEntry> scenes;

    // Throws BundleIndexError naming the first fault. `entryExists` (may be empty) says whether the
    // archive holds an entry.
    static BundleIndex Parse(std::string_view json,
                             const std::function<bool(std::string_view)>& entryExists = {});
    // Throws BundleIndexError for the same faults Parse refuses, entries aside.
    void Check() const;
    std::string ToJson() const;  // stable: keys and lists in a fixed order
};
ORN_JSON_STRICT_RECORD(BundleIndex, name, assets, scenes)

}  // namespace engine
