/*
 * Turns a document's reference into a bundle name and an asset name by text alone, then asks the
 * loaded bundle of that name for the asset. No bundle is loaded here.
 */
#include "engine/bundle/AssetLookup.h"

#include <cctype>

#include <fmt/format.h>

#include "engine/bundle/Bundle.h"

namespace engine {

namespace {

AssetAddress Address(std::string_view folder, std::string_view reference) {
    AssetAddress out;
    out.bundle = std::string(folder) + "/" + std::string(reference);
    // Only the bundle name is folded; the asset name below is cut from the untouched reference,
    // because bundles compare asset names exactly.
    for (char& c : out.bundle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t slash = reference.rfind('/');
    // Without a slash the whole reference is the asset: "Hero" as a material gives
    // "materials/hero" and "Hero".
    out.asset = std::string(slash == std::string_view::npos ? reference : reference.substr(slash + 1));
    return out;
}

}  // namespace

AssetAddress MaterialAddress(std::string_view reference) {
    return Address("Materials", reference);
}

AssetAddress MeshAddress(std::string_view reference) {
    return Address("Meshes", reference);
}

std::shared_ptr<Asset> FindLoadedAsset(const AssetAddress& address, std::string_view typeName,
                                       std::string& error) {
    if (const auto bundle = Bundle::FindLoaded(address.bundle))
        return bundle->LoadAssetNow(address.asset, typeName, error);
    error = fmt::format("bundle \"{}\" is not loaded (is it a dependency of the document's bundle?)",
                        address.bundle);
    return nullptr;
}

}  // namespace engine
