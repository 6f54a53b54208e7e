#pragma once
// The framework manager through which the shell and the hot-fix code load content from resource
// bundles. It turns the callers' names into bundle and asset names by fixed rules and hands the
// work to the bundle loader (AssetBundles::AssetBundleManager); every load is a task.
//
// Name rules: the bundle name is the caller's name in lower case (materials and textures first get
// the folder "Materials/" or "Textures/", scenes "scene/"); the asset name, when not given, is the
// last part of the caller's name (the text after its last "/"), case kept. Lower case is ASCII
// only, exactly as `orn pack` makes bundle names (engine/bundle/BundleName.h).
//
// Failure value: a missing bundle, a bundle that fails to load or an asset the bundle does not
// hold end in nullptr, with the error line "加载资源失败:<name as given>  AssName:<asset>"; no
// exception reaches the caller for these. Other errors fail the task (and its tree).
// Main thread only; needs a task manager for its tasks and Initialize before any load.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bundle/Material.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/core/SceneObject.h"
#include "shell/app/CLog.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/tasks/BaseMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/util/Utils.h"

namespace Orn {

class AssetbundleMgr : public BaseMgr<AssetbundleMgr> {
public:
    using ProgressAction = std::function<void(float)>;

    // Puts the bundle loader in errors-only log mode with the streaming assets path as its fallback
    // directory, then loads the bundle manifest. Completes when it has loaded or has failed.
    Tasks::CTask<> Initialize();

    // The asset of type T (an engine asset class with kTypeName), or nullptr.
    template <class T>
    Tasks::CTask<std::shared_ptr<T>> LoadAsset(std::string assetBundleName,
                                               std::optional<std::string> assetName = std::nullopt);
    // `failure`, when given, receives why nothing was found (it must outlive the task).
    template <class T>
    Tasks::CTask<std::shared_ptr<T>> _LoadAsset(std::string assetBundleName,
                                                std::optional<std::string> assetName,
                                                std::string* failure = nullptr);

    // A new instance of the template, in the active scene (the scene owns it). Each call makes
    // another copy; the template stays loaded with its bundle. No template fails the task.
    Tasks::CTask<engine::SceneObject*> LoadPrefab(std::string assetBundleName);
    Tasks::CTask<std::shared_ptr<engine::SpriteAtlas>> LoadSpriteAtlas(std::string assetBundleName);
    Tasks::CTask<std::shared_ptr<engine::Material>> LoadMaterial(std::string assetBundleName);
    Tasks::CTask<std::shared_ptr<engine::Texture>> LoadTexture(std::string assetBundleName);

    // The scene named by the last part of sceneName from the bundle "scene/<sceneName>".
    // With cbProgress the task follows the load, calling it once per frame with the progress and
    // finally with 1; without, it completes right after the load was requested.
    Tasks::CTask<> LoadScene(std::string sceneName, bool isAdditive, ProgressAction cbProgress);
    Tasks::CTask<> LoadScene(std::string sceneAssetBundle, std::string levelName, bool isAdditive,
                             ProgressAction cbProgress);

    // The scene `levelName` of the bundle `sceneAssetBundle` (lower-cased), alone or added to the
    // open scenes; completes once the scene is loaded. Unlike LoadScene it fails when nothing was
    // loaded, with an error naming the bundle, the scene and why: hot-fix code that awaits a level
    // must not go on as if it were there.
    Tasks::CTask<> LoadLevel(std::string sceneAssetBundle, std::string levelName, bool isAdditive);

    // Releases one reference to the bundle (name lower-cased), at once.
    void UnloadAssetBundle(std::string_view assetBundleName);

    // The name rules, for callers that need the names the manager will use.
    static std::string LastPart(std::string_view name);
    static std::string ToLower(std::string_view name);
};

// The task behind it, handed out as it is: a coroutine that only awaited it and passed its result
// on would cost every load a second routine and frame for nothing.
template <class T>
Tasks::CTask<std::shared_ptr<T>> AssetbundleMgr::LoadAsset(std::string assetBundleName,
                                                           std::optional<std::string> assetName) {
    return _LoadAsset<T>(std::move(assetBundleName), std::move(assetName));
}

template <class T>
Tasks::CTask<std::shared_ptr<T>> AssetbundleMgr::_LoadAsset(std::string assetBundleName,
                                                            std::optional<std::string> assetName,
                                                            std::string* failure) {
    const std::string name = assetName ? *assetName : LastPart(assetBundleName);
    auto operation =
        AssetBundles::AssetBundleManager::LoadAssetAsync(ToLower(assetBundleName), name, T::kTypeName);
    if (!operation) {
        if (failure) *failure = "the bundle loader took no request";
        co_return nullptr;
    }
    co_await operation;
    std::shared_ptr<T> asset = operation->template GetAsset<T>();
    if (!asset) {
        CLog::Error("加载资源失败:" + assetBundleName + "  AssName:" + name);
        if (failure)
            *failure = operation->Error.empty() ? "asset " + name + " of bundle " + ToLower(assetBundleName)
                                                : operation->Error;
        co_return nullptr;
    }
    Utils::ResetShader(asset.get());
    co_return asset;
}

}  // namespace Orn
