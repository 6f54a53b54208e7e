#pragma once
// Assets that documents name (a renderer's mesh and materials, a collider's mesh), found among the
// bundles that are loaded when the document is instantiated. Documents name them as the shell's
// loads do: a material "Role/Hero" is the asset "Hero" of the bundle "materials/role/hero", a mesh
// "Props/Rock" the asset "Rock" of "meshes/props/rock"; the bundle that holds the document lists
// those bundles as dependencies, so they are loaded first. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetAddress {
    std::string bundle;  // lower case
    std::string asset;   // case kept
};

// "Role/Hero" -> {"materials/role/hero", "Hero"}; "Props/Rock" -> {"meshes/props/rock", "Rock"}.
AssetAddress MaterialAddress(std::string_view reference);
AssetAddress MeshAddress(std::string_view reference);

// The asset of that name and type in the loaded bundle of that name, decoded now if it was not
// loaded yet. nullptr with `error` set when the bundle is not loaded, lacks the asset, or the asset
// does not decode.
std::shared_ptr<Asset> FindLoadedAsset(const AssetAddress& address, std::string_view typeName,
                                       std::string& error);

template <class T>
std::shared_ptr<T> FindLoaded(const AssetAddress& address, std::string& error) {
    return std::dynamic_pointer_cast<T>(FindLoadedAsset(address, T::kTypeName, error));
}

}  // namespace engine
