/*
 * Turns the text of a bundle index into a checked BundleIndex and back into JSON. Parse fills the
 * fields, runs Check for paths and duplicates, then asks the caller's callback about the entries.
 * Check also stands alone, so BundleWriter can run it on a candidate index before it takes an
 * addition. Faults found here end in Fail, which throws at the first one.
 */
#include "engine/bundle/BundleIndex.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "engine/core/RelativePath.h"
#include "engine/serialize/JsonMapper.h"

namespace engine {

namespace {

[[noreturn]] void Fail(const std::string& reason) {
    throw BundleIndexError("bundle.json: " + reason);
}

void CheckPath(std::string_view value, const std::string& what) {
    if (const auto problem = RelativePathProblem(value); !problem.empty())
        Fail(fmt::format("{} \"{}\": {}", what, value, problem));
}

}  // namespace

void BundleIndex::Check() const {
    CheckPath(name, "bundle name");
    // Keyed by name and type together: "logo" may be listed under two types, but not twice under
    // one.
    std::set<std::pair<std::string, std::string>> seenAssets;
    // Shared by both loops, so an entry claimed by an asset cannot be claimed by a scene too.
    std::set<std::string> seenEntries;
    for (const BundleAssetEntry& a : assets) {
        CheckPath(a.name, "asset name");
        CheckPath(a.entry, fmt::format("entry of asset \"{}\"", a.name));
        if (a.type.empty()) Fail(fmt::format("asset \"{}\" has an empty type", a.name));
        if (a.entry == kBundleIndexEntry) Fail(fmt::format("asset \"{}\" uses the index entry", a.name));
        if (!seenAssets.emplace(a.name, a.type).second)
            Fail(fmt::format("asset \"{}\" of type {} is listed twice", a.name, a.type));
        if (!seenEntries.insert(a.entry).second) Fail(fmt::format("entry \"{}\" is listed twice", a.entry));
    }
    std::set<std::string> seenScenes;
    for (const BundleSceneEntry& s : scenes) {
        CheckPath(s.name, "scene name");
        CheckPath(s.entry, fmt::format("entry of scene \"{}\"", s.name));
        if (s.entry == kBundleIndexEntry) Fail(fmt::format("scene \"{}\" uses the index entry", s.name));
        if (!seenScenes.insert(s.name).second) Fail(fmt::format("scene \"{}\" is listed twice", s.name));
        if (!seenEntries.insert(s.entry).second) Fail(fmt::format("entry \"{}\" is listed twice", s.entry));
    }
}

BundleIndex BundleIndex::Parse(std::string_view text,
                               const std::function<bool(std::string_view)>& entryExists) {
    BundleIndex index;
    try {
        ReadJsonInto(text, index, "");
    } catch (const JsonError& e) {
        Fail(e.what());
    }
    // Runs before the lookups below, so entryExists is only asked about checked paths.
    index.Check();
    // An empty std::function tests false here; calling one would throw std::bad_function_call.
    if (entryExists) {
        for (const auto& a : index.assets)
            if (!entryExists(a.entry))
                Fail(fmt::format("entry \"{}\" of asset \"{}\" is missing", a.entry, a.name));
        for (const auto& s : index.scenes)
            if (!entryExists(s.entry))
                Fail(fmt::format("entry \"{}\" of scene \"{}\" is missing", s.entry, s.name));
    }
    return index;
}

std::string BundleIndex::ToJson() const {
    return WriteJson(*this, 2);
}

}  // namespace engine
