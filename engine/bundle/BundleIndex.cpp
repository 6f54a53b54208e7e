#include "engine/bundle/BundleIndex.h"

#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/RelativePath.h"

namespace engine {

using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& reason) {
    throw BundleIndexError("bundle.json: " + reason);
}

std::string ReadName(const json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) Fail(fmt::format("{} needs a \"{}\" string", where, key));
    return it->get<std::string>();
}

void CheckPath(std::string_view value, const std::string& what) {
    if (const auto problem = RelativePathProblem(value); !problem.empty())
        Fail(fmt::format("{} \"{}\": {}", what, value, problem));
}

}  // namespace

void BundleIndex::Check() const {
    CheckPath(name, "bundle name");
    std::set<std::pair<std::string, std::string>> seenAssets;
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
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        Fail(fmt::format("invalid JSON at byte {}", e.byte));
    }
    if (!root.is_object()) Fail("the index must be a JSON object");
    BundleIndex index;
    index.name = ReadName(root, "name", "the index");
    const auto readList = [&](const char* key) -> const json* {
        const auto it = root.find(key);
        if (it == root.end()) return nullptr;
        if (!it->is_array()) Fail(fmt::format("\"{}\" must be an array", key));
        return &*it;
    };
    if (const json* list = readList("assets"))
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json& a = (*list)[i];
            const std::string where = fmt::format("assets[{}]", i);
            if (!a.is_object()) Fail(where + " must be an object");
            index.assets.push_back(
                {ReadName(a, "name", where), ReadName(a, "type", where), ReadName(a, "entry", where)});
        }
    if (const json* list = readList("scenes"))
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json& s = (*list)[i];
            const std::string where = fmt::format("scenes[{}]", i);
            if (!s.is_object()) Fail(where + " must be an object");
            index.scenes.push_back({ReadName(s, "name", where), ReadName(s, "entry", where)});
        }
    index.Check();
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
    nlohmann::ordered_json root;
    root["name"] = name;
    root["assets"] = nlohmann::ordered_json::array();
    for (const auto& a : assets)
        root["assets"].push_back({{"name", a.name}, {"type", a.type}, {"entry", a.entry}});
    root["scenes"] = nlohmann::ordered_json::array();
    for (const auto& s : scenes) root["scenes"].push_back({{"name", s.name}, {"entry", s.entry}});
    return root.dump(2);
}

}  // namespace engine
