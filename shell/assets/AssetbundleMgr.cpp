/*
 * Turns callers' names into bundle and asset names and passes them to the static
 * AssetBundleManager, which does the actual loading. The asset loaders all end in _LoadAsset,
 * which lower-cases the bundle name and looks up the asset by its case-kept name; the scene
 * loaders go to LoadLevelAsync instead. Initialize has to complete before a load, because it loads
 * the manifest.
 */
#include "shell/assets/AssetbundleMgr.h"

#include <stdexcept>

#include "engine/bundle/BundleName.h"
#include "shell/app/Settings.h"
#include "shell/assets/BundleAtlases.h"

namespace Orn {

using AssetBundles::AssetBundleManager;
using Tasks::CTask;

// "UIAtlas/Common" gives "Common", a name without a slash comes back whole, and "UIAtlas/" gives
// an empty name.
std::string AssetbundleMgr::LastPart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The packer makes bundle names with the same function, so a caller's name and the packed name
// always fold alike.
std::string AssetbundleMgr::ToLower(std::string_view name) {
    return engine::NormaliseBundleName(name);
}

CTask<> AssetbundleMgr::Initialize() {
    InstallBundleAtlasResolver();
    AssetBundleManager::logMode = AssetBundles::LogMode::JustErrors;
    AssetBundleManager::BaseLocalPath = Settings::StreamingAssetsPath();
    auto operation = AssetBundleManager::Initialize();
    // Without an operation there is nothing to wait for, and the task completes at once.
    if (operation) co_await operation;
}

CTask<engine::SceneObject*> AssetbundleMgr::LoadPrefab(std::string assetBundleName) {
    // Calls _LoadAsset rather than LoadAsset to get the reason for a miss. The string lives in
    // this coroutine's frame, so it outlasts the awaited task that writes to it.
    std::string failure;
    std::shared_ptr<engine::Template> prefab =
        co_await _LoadAsset<engine::Template>(assetBundleName, std::nullopt, &failure);
    if (!prefab)
        throw std::invalid_argument("Cannot instantiate the template of " + assetBundleName +
                                    ": it is absent (" + failure + ")");
    co_return prefab->Instantiate();
}

CTask<std::shared_ptr<engine::SpriteAtlas>> AssetbundleMgr::LoadSpriteAtlas(std::string assetBundleName) {
    co_return co_await LoadAsset<engine::SpriteAtlas>(std::move(assetBundleName));
}

CTask<std::shared_ptr<engine::Material>> AssetbundleMgr::LoadMaterial(std::string assetBundleName) {
    // With "Fx/Glow" the asset is "Glow" and the bundle becomes "materials/fx/glow", as LoadAsset
    // folds the prefix too.
    std::string asset = LastPart(assetBundleName);
    co_return co_await LoadAsset<engine::Material>("Materials/" + assetBundleName, std::move(asset));
}

CTask<std::shared_ptr<engine::Texture>> AssetbundleMgr::LoadTexture(std::string assetBundleName) {
    std::string asset = LastPart(assetBundleName);
    co_return co_await LoadAsset<engine::Texture>("Textures/" + assetBundleName, std::move(asset));
}

CTask<> AssetbundleMgr::LoadScene(std::string sceneName, bool isAdditive, ProgressAction cbProgress) {
    // "City/Arena" asks for level "Arena" of bundle "scene/city/arena". The overload below takes
    // its bundle name as given, so the folding has to happen here.
    co_await LoadScene("scene/" + ToLower(sceneName), LastPart(sceneName), isAdditive, std::move(cbProgress));
}

CTask<> AssetbundleMgr::LoadScene(std::string sceneAssetBundle, std::string levelName, bool isAdditive,
                                  ProgressAction cbProgress) {
    auto operation = AssetBundleManager::LoadLevelAsync(std::move(sceneAssetBundle), std::move(levelName),
                                                        isAdditive, true);
    if (operation && cbProgress) {
        while (operation->Progress() < 1.0f) {
            co_await Tasks::RoutineBase::WaitForNextFrame();
            cbProgress(operation->Progress());
            // An operation can be done with its progress still below 1; without this exit the loop
            // would then never end.
            if (operation->IsDone()) break;
        }
        cbProgress(1.0f);
    }
    Utils::ResetShader(nullptr);
}

CTask<> AssetbundleMgr::LoadLevel(std::string sceneAssetBundle, std::string levelName, bool isAdditive) {
    const std::string bundle = ToLower(sceneAssetBundle);
    auto operation = AssetBundleManager::LoadLevelAsync(bundle, levelName, isAdditive, true);
    if (!operation)
        throw std::runtime_error("Cannot load the scene \"" + levelName + "\" of bundle " + bundle +
                                 ": the bundle loader took no request");
    co_await operation;
    const auto& request = operation->GetRequest();
    // An error of a dependency alone still loads the scene; only the scene's own request decides.
    if (!request || !request->GetError().empty()) {
        const std::string why = request && !request->GetError().empty() ? request->GetError()
                                : !operation->Error.empty()             ? operation->Error
                                                                        : "the bundle was not loaded";
        throw std::runtime_error("Cannot load the scene \"" + levelName + "\" of bundle " + bundle + ": " +
                                 why);
    }
    Utils::ResetShader(nullptr);
}

void AssetbundleMgr::UnloadAssetBundle(std::string_view assetBundleName) {
    // No folder is added here: what LoadMaterial("Glow") loaded is released as "Materials/Glow".
    AssetBundleManager::UnloadAssetBundle(ToLower(assetBundleName));
}

}  // namespace Orn
