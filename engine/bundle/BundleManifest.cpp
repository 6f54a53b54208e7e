/*
 * Holds the dependency graph of the bundles, answers queries on it and converts it to and from
 * JSON. Decode parses into ManifestFile, drops repeated dependencies and passes the map to the
 * constructor, which checks names and links. ToJson checks nothing itself, so BundleManifestWriter
 * constructs a manifest first to have its map checked.
 */
#include "engine/bundle/BundleManifest.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/detail/JsonAsset.h"
#include "engine/core/RelativePath.h"
#include "engine/serialize/JsonMapper.h"

namespace engine {
namespace {

// The manifest as its file is shaped: {"bundles": {"<bundle>": ["<dependency>", ...]}}.
struct ManifestFile {
    // Optional, so that Decode can refuse a file without the key.
    std::optional<std::map<std::string, std::vector<std::string>>> bundles;
};
ORN_JSON_STRICT_RECORD(ManifestFile, bundles)

}  // namespace

BundleManifest::BundleManifest(std::string name, DependencyMap map)
    : Asset(std::move(name)), bundles(std::move(map)) {
    for (const auto& [bundle, dependencies] : bundles) {
        CheckRelativePath(bundle, "bundle name");
        for (const std::string& d : dependencies) {
            if (d == bundle)
                throw std::invalid_argument(fmt::format("bundle \"{}\" depends on itself", bundle));
            // Looks in the complete map, so a bundle may depend on one that sorts after it. Being
            // listed also means that the dependency's own name gets the path check.
            if (!bundles.contains(d))
                throw std::invalid_argument(fmt::format(
                    "bundle \"{}\" depends on \"{}\", which the manifest does not list", bundle, d));
        }
    }
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    for (const auto& [name, unused] : bundles) names.push_back(name);
    return names;
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundleName) const {
    const auto it = bundles.find(bundleName);
    return it == bundles.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundleName) const {
    std::vector<std::string> out;
    // Seeded with the starting bundle, so a cycle back to it adds nothing. With a: [b, c], b: [d]
    // and c: [d, a], the result for a is b, c, d.
    std::set<std::string, std::less<>> seen{std::string(bundleName)};
    std::deque<std::string> queue;
    const auto visit = [&](std::string_view of) {
        const auto it = bundles.find(of);
        if (it == bundles.end()) return;
        for (const std::string& d : it->second)
            if (seen.insert(d).second) {
                out.push_back(d);
                queue.push_back(d);
            }
    };
    visit(bundleName);
    while (!queue.empty()) {
        // Moved out before pop_front destroys the element, since visit still needs the name.
        const std::string next = std::move(queue.front());
        queue.pop_front();
        visit(next);
    }
    return out;
}

std::string BundleManifest::ToJson(const DependencyMap& map) {
    ManifestFile file;
    file.bundles.emplace();
    for (const auto& [name, dependencies] : map) file.bundles->emplace(name, dependencies);
    return WriteJson(file, 2);
}

std::shared_ptr<Asset> BundleManifest::Decode(const AssetSource& source) {
    const auto fail = [&](const std::string& reason) { detail::FailAsset(source, reason); };
    ManifestFile file = detail::ReadJsonAsset<ManifestFile>(source);
    if (!file.bundles) fail("a bundle manifest needs {\"bundles\": {...}}");
    DependencyMap map;
    for (auto& [name, list] : *file.bundles) {
        std::vector<std::string> dependencies;
        // First occurrences keep their order: [b, c, b] becomes [b, c]. The set copies the string
        // before it is moved on.
        std::set<std::string> seen;
        // A repeated entry would take two references on the dependency.
        for (std::string& d : list)
            if (seen.insert(d).second) dependencies.push_back(std::move(d));
        map.emplace(name, std::move(dependencies));
    }
    try {
        return std::make_shared<BundleManifest>(std::string(source.name), std::move(map));
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    // The lambda fail returns void, so the compiler wants a return after the catch.
    return nullptr;
}

}  // namespace engine
