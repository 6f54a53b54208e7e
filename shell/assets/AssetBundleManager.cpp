#include "shell/assets/AssetBundleManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/core/Object.h"
#include "engine/core/RelativePath.h"
#include "engine/core/SceneObject.h"
#include "shell/app/Settings.h"

namespace AssetBundles {
namespace {

// The engine has no global background-loading setting; bundle files load at its default priority.
constexpr int kBackgroundLoadingPriority = 0;

engine::Handle<AssetBundleManager>& Stepper() {
    static engine::Handle<AssetBundleManager> stepper;
    return stepper;
}

// Names that are not in the location table become paths below BaseLocalPath; dependency names come
// from the manifest, which is downloaded data, so they must stay below that directory.
}  // namespace

std::shared_ptr<AssetBundleLoadManifestOperation> AssetBundleManager::Initialize() {
    const std::string manifestName = Orn::Settings::PlatformName();
    EnsureStepper();
    IsInited = true;
    LoadAssetBundle(manifestName, true);
    auto operation = std::make_shared<AssetBundleLoadManifestOperation>(
        manifestName, std::string(kManifestAssetName), std::string(engine::BundleManifest::kTypeName));
    m_InProgressOperations.push_back(operation);
    return operation;
}

void AssetBundleManager::EnsureStepper() {
    if (Stepper()) return;
    engine::SceneObject* host = engine::SceneObject::Create("AssetBundleManager");
    engine::SceneObject::KeepAcrossScenes(host);
    Stepper() = host->AddComponent<AssetBundleManager>();
}

std::shared_ptr<AssetBundleLoadAssetOperationFull> AssetBundleManager::LoadAssetAsync(
    std::string assetBundleName, std::string assetName, std::string_view type) {
    Log(LogType::Info, fmt::format("Loading {} of type {} from bundle {}", assetName, type, assetBundleName));
    const bool accepted = LoadAssetBundle(assetBundleName);
    auto operation = std::make_shared<AssetBundleLoadAssetOperationFull>(
        std::move(assetBundleName), std::move(assetName), std::string(type));
    if (!accepted) operation->Error = std::string(kNoManifestError);
    m_InProgressOperations.push_back(operation);
    return operation;
}

std::shared_ptr<AssetBundleLoadLevelOperation> AssetBundleManager::LoadLevelAsync(std::string assetBundleName,
                                                                                  std::string levelName,
                                                                                  bool isAdditive,
                                                                                  bool allowSceneActivation) {
    Log(LogType::Info, fmt::format("Loading scene {} from bundle {}", levelName, assetBundleName));
    const bool accepted = LoadAssetBundle(assetBundleName);
    auto operation = std::make_shared<AssetBundleLoadLevelOperation>(
        std::move(assetBundleName), std::move(levelName), isAdditive, allowSceneActivation);
    if (!accepted) operation->Error = std::string(kNoManifestError);
    m_InProgressOperations.push_back(operation);
    return operation;
}

bool AssetBundleManager::LoadAssetBundle(const std::string& assetBundleName,
                                         bool isLoadingAssetBundleManifest) {
    if (!isLoadingAssetBundleManifest && !m_AssetBundleManifest) {
        LogError("Please load assetbundle " + assetBundleName + " after AssetBundleManager.Initialize()");
        LogError(kNoManifestError);
        return false;
    }
    if (LoadAssetBundleInternal(assetBundleName, isLoadingAssetBundleManifest, 1)) {
        // A known bundle that took a reference (loaded or loading, not failed) takes one on each
        // dependency too, so that each UnloadAssetBundle can give exactly one back.
        if (isLoadingAssetBundleManifest || m_DownloadingErrors.contains(assetBundleName)) return true;
        auto record = m_Dependencies.find(assetBundleName);
        if (record == m_Dependencies.end()) return true;
        const std::vector<std::string> dependencies = record->second;
        for (const std::string& dependency : dependencies) LoadAssetBundleInternal(dependency, false, 1);
        return true;
    }
    if (isLoadingAssetBundleManifest) return true;

    std::vector<std::string> dependencies;
    for (const auto& dependency : m_AssetBundleManifest->GetAllDependencies(assetBundleName)) {
        // A cycle in the manifest must not make a bundle hold itself.
        if (dependency != assetBundleName) dependencies.emplace_back(dependency);
    }
    if (dependencies.empty()) return true;
    m_Dependencies[assetBundleName] = dependencies;
    for (const std::string& dependency : dependencies) LoadAssetBundleInternal(dependency, false, 1);
    return true;
}

bool AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName,
                                                 bool /*isLoadingAssetBundleManifest*/,
                                                 std::int32_t refCount) {
    if (m_DownloadingErrors.contains(assetBundleName)) return true;
    if (auto loaded = m_LoadedAssetBundles.find(assetBundleName); loaded != m_LoadedAssetBundles.end()) {
        loaded->second.m_ReferencedCount += refCount;
        return true;
    }
    if (m_CreatingAssetBundles.contains(assetBundleName)) {
        m_LocalLoadingReferenceCount[assetBundleName] += refCount;
        return true;
    }

    std::string path;
    if (auto listed = assetBundleURL.find(assetBundleName); listed != assetBundleURL.end()) {
        path = listed->second;
    } else if (engine::RelativePathProblem(assetBundleName).empty()) {
        path = BaseLocalPath + assetBundleName;
    } else {
        RecordError(assetBundleName, fmt::format("{0} is not a valid bundle name.", assetBundleName));
        return true;
    }
    m_LocalLoadingReferenceCount[assetBundleName] = refCount;
    m_CreatingAssetBundles[assetBundleName] =
        engine::Bundle::LoadFromFileAsync(path, kBackgroundLoadingPriority);
    Log(LogType::Info, "Loading bundle file " + path);
    return false;
}

void AssetBundleManager::UnloadAssetBundle(const std::string& assetBundleName) {
    // Only a release that matches a load gives the dependency references back.
    const bool holdsReference =
        m_LoadedAssetBundles.contains(assetBundleName) || GatheredCount(assetBundleName) > 0;
    if (holdsReference) ReleaseDependencies(assetBundleName);
    UnloadAssetBundleInternal(assetBundleName);
    m_DownloadingErrors.erase(assetBundleName);
}

void AssetBundleManager::ReleaseDependencies(const std::string& assetBundleName) {
    auto record = m_Dependencies.find(assetBundleName);
    if (record == m_Dependencies.end()) return;
    // Releasing a dependency can remove records (its own), so walk a copy.
    const std::vector<std::string> dependencies = record->second;
    for (const std::string& dependency : dependencies) UnloadAssetBundleInternal(dependency);
}

void AssetBundleManager::UnloadAssetBundleInternal(const std::string& assetBundleName) {
    if (auto loaded = m_LoadedAssetBundles.find(assetBundleName); loaded != m_LoadedAssetBundles.end()) {
        if (--loaded->second.m_ReferencedCount > 0) return;
        std::shared_ptr<engine::Bundle> bundle = std::move(loaded->second.m_AssetBundle);
        m_LoadedAssetBundles.erase(loaded);
        m_Dependencies.erase(assetBundleName);
        if (bundle) bundle->Unload(true);
        Log(LogType::Info, assetBundleName + " has been unloaded");
        return;
    }
    // Still loading: the release is applied when the file arrives. The dependency record stays,
    // since a new load before then takes its dependency references through it.
    if (auto gathered = m_LocalLoadingReferenceCount.find(assetBundleName);
        gathered != m_LocalLoadingReferenceCount.end() && m_CreatingAssetBundles.contains(assetBundleName)) {
        --gathered->second;
    }
}

void AssetBundleManager::RecordError(const std::string& assetBundleName, std::string error) {
    LogError(error);
    m_DownloadingErrors.emplace(assetBundleName, std::move(error));
}

std::shared_ptr<engine::Bundle> AssetBundleManager::GetLoadedAssetBundle(const std::string& assetBundleName,
                                                                         std::string& error) {
    if (auto failed = m_DownloadingErrors.find(assetBundleName); failed != m_DownloadingErrors.end()) {
        error = failed->second;
        return nullptr;
    }
    auto loaded = m_LoadedAssetBundles.find(assetBundleName);
    if (loaded == m_LoadedAssetBundles.end()) return nullptr;
    auto record = m_Dependencies.find(assetBundleName);
    if (record == m_Dependencies.end()) return loaded->second.m_AssetBundle;
    for (const std::string& dependency : record->second) {
        if (auto failed = m_DownloadingErrors.find(dependency); failed != m_DownloadingErrors.end()) {
            error = failed->second;
            return loaded->second.m_AssetBundle;
        }
        if (!m_LoadedAssetBundles.contains(dependency)) return nullptr;
    }
    return loaded->second.m_AssetBundle;
}

bool AssetBundleManager::CanBecomeReady(const std::string& name) {
    const auto tracked = [](const std::string& n) {
        return m_LoadedAssetBundles.contains(n) || m_CreatingAssetBundles.contains(n) ||
               m_DownloadingErrors.contains(n);
    };
    if (!tracked(name)) return false;
    if (auto record = m_Dependencies.find(name); record != m_Dependencies.end()) {
        for (const std::string& dependency : record->second)
            if (!tracked(dependency)) return false;
    }
    return true;
}

std::int32_t AssetBundleManager::GatheredCount(const std::string& name) {
    if (!m_CreatingAssetBundles.contains(name)) return 0;
    auto gathered = m_LocalLoadingReferenceCount.find(name);
    return gathered == m_LocalLoadingReferenceCount.end() ? 0 : gathered->second;
}

void AssetBundleManager::SetManifest(std::shared_ptr<engine::BundleManifest> manifest) {
    if (m_AssetBundleManifest) UnloadAssetBundle(Orn::Settings::PlatformName());
    m_AssetBundleManifest = std::move(manifest);
}

void AssetBundleManager::Log(LogType logType, std::string_view text) {
    if (logType == LogType::Error) {
        engine::Log::Error(fmt::format("[AssetBundleManager] {}", text));
        return;
    }
    if (logMode != LogMode::All) return;
    engine::Log::Write(logType == LogType::Warning ? engine::LogLevel::Warning : engine::LogLevel::Info,
                       fmt::format("[AssetBundleManager] {}", text));
}

void AssetBundleManager::OnFrame() {
    FinishLoads();
    StepOperations();
}

void AssetBundleManager::FinishLoads() {
    keysToRemove.clear();
    for (const auto& [name, request] : m_CreatingAssetBundles)
        if (request->IsDone()) keysToRemove.push_back(name);

    for (const std::string& name : keysToRemove) {
        std::shared_ptr<engine::BundleCreateRequest> request = std::move(m_CreatingAssetBundles[name]);
        m_CreatingAssetBundles.erase(name);
        const std::int32_t gathered = m_LocalLoadingReferenceCount[name];
        m_LocalLoadingReferenceCount.erase(name);

        std::shared_ptr<engine::Bundle> bundle = request->GetBundle();
        if (!bundle) {
            if (!m_DownloadingErrors.contains(name)) {
                const std::string reason = request->GetError();
                RecordError(name, fmt::format("{0} is not exist.", name));
                if (!reason.empty()) LogError(name + ": " + reason);
            }
            // A failed bundle is of no use to anyone; let its dependencies go at once.
            if (auto record = m_Dependencies.find(name); record != m_Dependencies.end()) {
                const std::vector<std::string> dependencies = record->second;
                m_Dependencies.erase(record);
                for (std::int32_t i = 0; i < gathered; ++i)
                    for (const std::string& dependency : dependencies) UnloadAssetBundleInternal(dependency);
            }
            continue;
        }
        if (gathered <= 0) {
            // Every reference was released while the file was loading.
            m_Dependencies.erase(name);
            bundle->Unload(true);
            Log(LogType::Info, name + " was released before it finished loading");
            continue;
        }
        std::string ownName = bundle->GetName();
        if (ownName.empty()) ownName = Orn::Settings::PlatformName();
        m_LoadedAssetBundles[name] = LoadedAssetBundle{std::move(ownName), std::move(bundle), gathered};
    }
    keysToRemove.clear();
}

void AssetBundleManager::StepOperations() {
    const std::size_t count = m_InProgressOperations.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count && i < m_InProgressOperations.size(); ++i) {
        // A copy: stepping may start loads that append to the list.
        std::shared_ptr<AssetBundleLoadOperation> operation = m_InProgressOperations[i];
        bool again = false;
        try {
            again = operation->Update();
        } catch (const std::exception& error) {
            // One broken load must not stall the others or leave the list half compacted.
            operation->Error = error.what();
            LogError(error.what());
        }
        if (again) m_InProgressOperations[kept++] = std::move(operation);
    }
    const std::size_t end = std::min(count, m_InProgressOperations.size());
    m_InProgressOperations.erase(m_InProgressOperations.begin() + static_cast<std::ptrdiff_t>(kept),
                                 m_InProgressOperations.begin() + static_cast<std::ptrdiff_t>(end));
}

void AssetBundleManager::Reset() {
    for (auto& [name, loaded] : m_LoadedAssetBundles)
        if (loaded.m_AssetBundle) loaded.m_AssetBundle->Unload(true);
    m_LoadedAssetBundles.clear();
    m_CreatingAssetBundles.clear();
    m_LocalLoadingReferenceCount.clear();
    m_DownloadingErrors.clear();
    m_InProgressOperations.clear();
    m_Dependencies.clear();
    m_AssetBundleManifest.reset();
    assetBundleURL.clear();
    BaseLocalPath.clear();
    logMode = LogMode::All;
    IsInited = false;
}

}  // namespace AssetBundles
