#pragma once
// Load operations of the bundle loader. The loader steps each one once per frame (Update) until it
// says it needs no more stepping; callers poll IsDone() (a task body simply co_awaits the
// shared_ptr) and then read the result. Shared ownership: the loader's stepping list and the caller
// each hold the operation. Main thread only.
//
// Error is empty while no error is known. An operation may carry an error and still deliver a
// result: a bundle whose dependency failed is still used, the dependency's error is only reported.
#include <memory>
#include <string>

#include "engine/bundle/Asset.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/SceneLoad.h"

namespace AssetBundles {

class AssetBundleLoadOperation {
public:
    virtual ~AssetBundleLoadOperation() = default;

    // True while the operation still needs stepping.
    virtual bool Update() = 0;
    virtual bool IsDone() = 0;
    virtual float Progress() = 0;

    std::string Error;
};

// One asset of a type from a bundle (every asset of the type when assetName is empty).
class AssetBundleLoadAssetOperationFull : public AssetBundleLoadOperation {
public:
    AssetBundleLoadAssetOperationFull(std::string bundleName, std::string asset, std::string typeName)
        : assetBundleName(std::move(bundleName)), assetName(std::move(asset)), type(std::move(typeName)) {}

    bool Update() override;
    // Also records the "no such asset" error once the request has finished without one.
    bool IsDone() override;
    float Progress() override;

    // The request's asset as T once the request has finished; nullptr before, when absent, or
    // when it is of another type.
    template <class T>
    std::shared_ptr<T> GetAsset() const {
        if (!m_Request || !m_Request->IsDone()) return nullptr;
        return std::dynamic_pointer_cast<T>(m_Request->GetAsset());
    }
    // Every asset the request found (the all-of-a-type form); empty before it has finished.
    const std::vector<std::shared_ptr<engine::Asset>>& GetAllAssets() const;

    const std::string assetBundleName;
    const std::string assetName;
    const std::string type;

protected:
    std::string NoAssetError() const;

    std::shared_ptr<engine::AssetRequest> m_Request;

private:
    bool reasonLogged = false;
};

// The bundle manifest: once its asset has loaded it becomes the loader's manifest.
class AssetBundleLoadManifestOperation : public AssetBundleLoadAssetOperationFull {
public:
    using AssetBundleLoadAssetOperationFull::AssetBundleLoadAssetOperationFull;

    bool Update() override;
    bool IsDone() override;

private:
    bool installed = false;
};

// A scene from a bundle, alone or added to the open scenes.
class AssetBundleLoadLevelOperation : public AssetBundleLoadOperation {
public:
    AssetBundleLoadLevelOperation(std::string bundleName, std::string levelName, bool isAdditive,
                                  bool allowSceneActivation)
        : m_AssetBundleName(std::move(bundleName)),
          m_LevelName(std::move(levelName)),
          m_IsAdditive(isAdditive),
          m_allowSceneActivation(allowSceneActivation) {}

    bool Update() override;
    bool IsDone() override;
    float Progress() override;

    // The platform's scene request once it has been started, for callers that hold back the
    // activation; nullptr before.
    const std::shared_ptr<engine::SceneRequest>& GetRequest() const { return m_Request; }

    const std::string m_AssetBundleName;
    const std::string m_LevelName;
    const bool m_IsAdditive;
    const bool m_allowSceneActivation;

private:
    std::shared_ptr<engine::SceneRequest> m_Request;
};

}  // namespace AssetBundles
