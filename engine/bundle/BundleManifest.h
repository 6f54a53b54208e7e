#pragma once
// Every bundle's direct dependencies; the asset "AssetBundleManifest" of the manifest bundle (which
// is named after the platform). Stored as JSON: {"bundles": {"<bundle>": ["<dependency>", ...]}}.
// Every dependency is itself a listed bundle and no bundle depends on itself.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource;

inline constexpr std::string_view kManifestAssetName = "AssetBundleManifest";

class BundleManifest : public Asset {
public:
    static constexpr std::string_view kTypeName = "BundleManifest";
    using DependencyMap = std::map<std::string, std::vector<std::string>, std::less<>>;

    // Throws std::invalid_argument for bad names, unknown or self dependencies.
    BundleManifest(std::string name, DependencyMap bundles);

    std::string_view GetTypeName() const override { return kTypeName; }
    // Sorted by name.
    std::vector<std::string> GetAllAssetBundles() const;
    // As listed; empty for a bundle the manifest does not know.
    std::vector<std::string> GetDirectDependencies(std::string_view bundleName) const;
    // Direct and indirect dependencies, each once, breadth-first from the direct ones in listed
    // order; never the bundle itself, even through a cycle.
    std::vector<std::string> GetAllDependencies(std::string_view bundleName) const;

    static std::string ToJson(const DependencyMap& bundles);
    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override { bundles.clear(); }

private:
    DependencyMap bundles;
};

}  // namespace engine
