#include "engine/bundle/BundleManifest.h"

#include <deque>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetDecoders.h"
#include "engine/core/RelativePath.h"
#include "engine/bundle/detail/JsonAsset.h"

namespace engine {

using nlohmann::json;

BundleManifest::BundleManifest(std::string name, DependencyMap map)
    : Asset(std::move(name)), bundles(std::move(map)) {
    for (const auto& [bundle, dependencies] : bundles) {
        CheckRelativePath(bundle, "bundle name");
        for (const std::string& d : dependencies) {
            if (d == bundle)
                throw std::invalid_argument(fmt::format("bundle \"{}\" depends on itself", bundle));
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
        const std::string next = std::move(queue.front());
        queue.pop_front();
        visit(next);
    }
    return out;
}

std::string BundleManifest::ToJson(const DependencyMap& map) {
    nlohmann::ordered_json root;
    root["bundles"] = nlohmann::ordered_json::object();
    for (const auto& [name, dependencies] : map) root["bundles"][name] = dependencies;
    return root.dump(2);
}

std::shared_ptr<Asset> BundleManifest::Decode(const AssetSource& source) {
    const auto fail = [&](const std::string& reason) { detail::FailAsset(source, reason); };
    const json root = detail::ParseJsonAsset(source);
    if (!root.is_object() || !root.contains("bundles") || !root["bundles"].is_object())
        fail("a bundle manifest needs {\"bundles\": {...}}");
    DependencyMap map;
    for (const auto& [name, list] : root["bundles"].items()) {
        if (!list.is_array()) fail(fmt::format("the dependencies of \"{}\" must be an array", name));
        std::vector<std::string> dependencies;
        std::set<std::string> seen;
        for (const json& d : list) {
            if (!d.is_string()) fail(fmt::format("the dependencies of \"{}\" must be strings", name));
            // A repeated entry would take two references on the dependency.
            if (seen.insert(d.get<std::string>()).second) dependencies.push_back(d.get<std::string>());
        }
        map.emplace(name, std::move(dependencies));
    }
    try {
        return std::make_shared<BundleManifest>(std::string(source.name), std::move(map));
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    return nullptr;
}

}  // namespace engine
