/*
 * Lets widgets find sprite atlases in bundles that are already loaded; a lookup never starts a
 * load, and a miss gives nullptr.
 */
#include "shell/assets/BundleAtlases.h"

#include <string>

#include "engine/bundle/Bundle.h"
#include "engine/ui/SpriteRef.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/assets/AssetbundleMgr.h"

namespace Orn {

std::shared_ptr<const engine::SpriteAtlas> FindLoadedBundleAtlas(std::string_view atlasName) {
    if (atlasName.empty()) return nullptr;
    std::string error;
    const std::shared_ptr<engine::Bundle> bundle =
        AssetBundles::AssetBundleManager::GetLoadedAssetBundle(AssetbundleMgr::ToLower(atlasName), error);
    // A bundle that is not available is an ordinary miss here, so the text in `error` is not
    // passed on.
    if (!bundle) return nullptr;
    const std::string asset = AssetbundleMgr::LastPart(atlasName);
    return std::dynamic_pointer_cast<const engine::SpriteAtlas>(
        bundle->LoadAsset(asset, engine::SpriteAtlas::kTypeName));
}

// The static flag keeps repeated AssetbundleMgr::Initialize calls from adding the resolver again.
void InstallBundleAtlasResolver() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    engine::ui::SpriteAtlases::AddResolver(
        [](std::string_view atlasName) { return FindLoadedBundleAtlas(atlasName); });
}

}  // namespace Orn
