#include "shell/assets/AssetBundleLoadOperation.h"

#include <fmt/format.h>

#include "engine/bundle/BundleManifest.h"

#include "shell/assets/AssetBundleManager.h"

namespace AssetBundles {
namespace {

// An operation whose bundle (or a dependency) was released by someone else before it was ready
// would otherwise wait forever.
std::string UnloadedWhileWaiting(const std::string& bundleName) {
    return fmt::format("{0} was unloaded before it finished loading.", bundleName);
}

}  // namespace

bool AssetBundleLoadAssetOperationFull::Update() {
    if (m_Request) return false;
    std::string error;
    std::shared_ptr<engine::Bundle> bundle = AssetBundleManager::GetLoadedAssetBundle(assetBundleName, error);
    if (!error.empty()) Error = std::move(error);
    if (bundle) {
        m_Request = bundle->LoadAssetAsync(assetName, type);
        if (!m_Request) Error = fmt::format("{0} gave no request for \"{1}\"", assetBundleName, assetName);
        return false;
    }
    if (Error.empty() && !AssetBundleManager::CanBecomeReady(assetBundleName))
        Error = UnloadedWhileWaiting(assetBundleName);
    return Error.empty();
}

bool AssetBundleLoadAssetOperationFull::IsDone() {
    if (!m_Request) return !Error.empty();
    if (!m_Request->IsDone()) return false;
    const bool absent = m_Request->GetAsset() == nullptr && m_Request->GetAllAssets().empty();
    if (absent) {
        Error = NoAssetError();
        // A listed asset that could not be decoded: say why, once, since the text above cannot.
        if (!reasonLogged && !m_Request->GetError().empty()) {
            reasonLogged = true;
            AssetBundleManager::LogError(assetBundleName + "/" + assetName + ": " + m_Request->GetError());
        }
    }
    return true;
}

std::string AssetBundleLoadAssetOperationFull::NoAssetError() const {
    return fmt::format("There is no asset with name \"{0}\" and type {2} in \"{1}\"", assetName,
                       assetBundleName, type);
}

float AssetBundleLoadAssetOperationFull::Progress() {
    return m_Request ? m_Request->GetProgress() : 1.0f;
}

const std::vector<std::shared_ptr<engine::Asset>>& AssetBundleLoadAssetOperationFull::GetAllAssets() const {
    static const std::vector<std::shared_ptr<engine::Asset>> none;
    if (!m_Request || !m_Request->IsDone()) return none;
    return m_Request->GetAllAssets();
}

bool AssetBundleLoadManifestOperation::Update() {
    AssetBundleLoadAssetOperationFull::Update();
    if (!m_Request) return Error.empty();  // a manifest bundle that failed will never give a request
    if (!m_Request->IsDone()) return true;
    IsDone();
    return false;
}

bool AssetBundleLoadManifestOperation::IsDone() {
    if (!m_Request) return !Error.empty();
    if (!m_Request->IsDone()) return false;
    // Installed at the first look at the finished request, whether that is the loader's step or a
    // caller's poll; a bundle without the manifest asset ends with an error instead of never.
    if (!installed && Error.empty()) {
        if (auto manifest = GetAsset<engine::BundleManifest>()) {
            AssetBundleManager::SetManifest(std::move(manifest));
            installed = true;
        } else {
            Error = NoAssetError();
        }
    }
    return installed || !Error.empty();
}

bool AssetBundleLoadLevelOperation::Update() {
    if (m_Request) return false;
    std::string error;
    std::shared_ptr<engine::Bundle> bundle =
        AssetBundleManager::GetLoadedAssetBundle(m_AssetBundleName, error);
    if (!error.empty()) Error = std::move(error);
    if (!bundle) {
        if (Error.empty() && !AssetBundleManager::CanBecomeReady(m_AssetBundleName))
            Error = UnloadedWhileWaiting(m_AssetBundleName);
        // Once an error is known the operation is done: stepping it on would never change that.
        return Error.empty();
    }
    m_Request = engine::SceneLoad::LoadSceneAsync(m_LevelName, m_IsAdditive);
    if (!m_Request) {
        Error = fmt::format("No scene request for {0}", m_LevelName);
        return false;
    }
    m_Request->allowSceneActivation = m_allowSceneActivation;
    return false;
}

bool AssetBundleLoadLevelOperation::IsDone() {
    if (!m_Request) return !Error.empty();
    if (!m_Request->IsDone()) return false;
    if (Error.empty() && !m_Request->GetError().empty()) {
        Error = m_Request->GetError();
        AssetBundleManager::LogError(Error);
    }
    return true;
}

float AssetBundleLoadLevelOperation::Progress() {
    return m_Request ? m_Request->GetProgress() : 0.0f;
}

}  // namespace AssetBundles
