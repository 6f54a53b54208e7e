#include "shell/assets/AssetBundleManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>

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

std::int32_t CountOf(const std::map<std::string, std::int32_t>& counts, const std::string& name) {
    const auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
}

// Lowers a count kept only while above 0.
void Decrement(std::map<std::string, std::int32_t>& counts, const std::string& name) {
    const auto it = counts.find(name);
    if (it == counts.end()) return;
    if (--it->second <= 0) counts.erase(it);
}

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
    TakeDirectReference(assetBundleName, isLoadingAssetBundleManifest);
    Validate("a load");
    return true;
}

void AssetBundleManager::TakeDirectReference(const std::string& assetBundleName,
                                             bool isLoadingAssetBundleManifest) {
    LoadAssetBundleInternal(assetBundleName, isLoadingAssetBundleManifest, 1);
    if (m_DirectReferenceCount[assetBundleName]++ == 0 && !isLoadingAssetBundleManifest) {
        std::vector<std::string> closure;
        for (const auto& dependency : m_AssetBundleManifest->GetAllDependencies(assetBundleName)) {
            // A cycle in the manifest must not make a bundle hold itself.
            if (dependency != assetBundleName) closure.emplace_back(dependency);
        }
        if (!closure.empty()) m_Dependencies[assetBundleName] = std::move(closure);
    }
    auto record = m_Dependencies.find(assetBundleName);
    if (record == m_Dependencies.end()) return;
    // Taking a reference never touches the records, so the record is walked in place.
    for (const std::string& dependency : record->second) LoadAssetBundleInternal(dependency, false, 1);
}

bool AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName,
                                                 bool /*isLoadingAssetBundleManifest*/,
                                                 std::int32_t refCount) {
    if (m_DownloadingErrors.contains(assetBundleName)) {
        m_HeldReferenceCount[assetBundleName] += refCount;
        return true;
    }
    if (auto loaded = m_LoadedAssetBundles.find(assetBundleName); loaded != m_LoadedAssetBundles.end()) {
        loaded->second.m_ReferencedCount += refCount;
        return true;
    }
    if (m_CreatingAssetBundles.contains(assetBundleName)) {
        m_LocalLoadingReferenceCount[assetBundleName] += refCount;
        return true;
    }

    // References still held from a failure whose error was removed travel with the new load.
    std::int32_t gathered = refCount;
    if (auto held = m_HeldReferenceCount.find(assetBundleName); held != m_HeldReferenceCount.end()) {
        gathered += held->second;
        m_HeldReferenceCount.erase(held);
    }

    // Names that are not in the location table become paths below BaseLocalPath; they come from
    // callers and from the manifest, which is downloaded data, so they must stay below it.
    std::string path;
    if (auto listed = assetBundleURL.find(assetBundleName); listed != assetBundleURL.end()) {
        path = listed->second;
    } else if (engine::RelativePathProblem(assetBundleName).empty()) {
        path = BaseLocalPath + assetBundleName;
    } else {
        RecordError(assetBundleName, fmt::format("{0} is not a valid bundle name.", assetBundleName));
        m_HeldReferenceCount[assetBundleName] += gathered;
        return true;
    }
    m_LocalLoadingReferenceCount[assetBundleName] = gathered;
    m_CreatingAssetBundles[assetBundleName] =
        engine::Bundle::LoadFromFileAsync(path, kBackgroundLoadingPriority);
    Log(LogType::Info, "Loading bundle file " + path);
    return false;
}

void AssetBundleManager::AddInProgressOperation(std::shared_ptr<AssetBundleLoadOperation> operation) {
    if (operation) m_InProgressOperations.push_back(std::move(operation));
}

void AssetBundleManager::UnloadAssetBundle(const std::string& assetBundleName) {
    if (m_DirectReferenceCount.contains(assetBundleName)) {
        std::vector<std::string> closure;
        if (auto record = m_Dependencies.find(assetBundleName); record != m_Dependencies.end())
            closure = record->second;
        Decrement(m_DirectReferenceCount, assetBundleName);
        if (!m_DirectReferenceCount.contains(assetBundleName)) m_Dependencies.erase(assetBundleName);
        for (const std::string& dependency : closure) UnloadAssetBundleInternal(dependency);
        UnloadAssetBundleInternal(assetBundleName);
    } else {
        Log(LogType::Warning, assetBundleName + " is released more often than it was loaded; ignored");
    }
    m_DownloadingErrors.erase(assetBundleName);
    Validate("a release");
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
    // Still loading: the gathered count is applied when the file arrives. The rule keeps it at or
    // above the direct references left, so it cannot go below 0.
    if (m_CreatingAssetBundles.contains(assetBundleName)) {
        if (auto gathered = m_LocalLoadingReferenceCount.find(assetBundleName);
            gathered != m_LocalLoadingReferenceCount.end() && gathered->second > 0)
            --gathered->second;
        return;
    }
    Decrement(m_HeldReferenceCount, assetBundleName);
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
    return CountOf(m_LocalLoadingReferenceCount, name);
}

std::int32_t AssetBundleManager::HeldCount(const std::string& name) {
    return CountOf(m_HeldReferenceCount, name);
}

std::int32_t AssetBundleManager::ReferenceCount(const std::string& name) {
    if (auto loaded = m_LoadedAssetBundles.find(name); loaded != m_LoadedAssetBundles.end())
        return loaded->second.m_ReferencedCount;
    return GatheredCount(name) + HeldCount(name);
}

std::int32_t AssetBundleManager::DirectReferenceCount(const std::string& name) {
    return CountOf(m_DirectReferenceCount, name);
}

#if ORN_VALIDATE
std::string AssetBundleManager::FindBrokenReferenceRule() {
    // What the rule says every bundle must hold: its direct references plus one per direct
    // reference to a bundle whose record lists it.
    std::map<std::string, std::int64_t> expected;
    for (const auto& [name, direct] : m_DirectReferenceCount) {
        if (direct <= 0) return fmt::format("{} keeps a direct count of {}", name, direct);
        expected[name] += direct;
        const auto record = m_Dependencies.find(name);
        if (record == m_Dependencies.end()) continue;
        std::set<std::string> seen;
        for (const std::string& dependency : record->second) {
            if (dependency == name) return fmt::format("{} lists itself as a dependency", name);
            if (!seen.insert(dependency).second)
                return fmt::format("{} lists the dependency {} twice", name, dependency);
            expected[dependency] += direct;
        }
    }
    for (const auto& [name, unused] : m_Dependencies)
        if (!m_DirectReferenceCount.contains(name))
            return fmt::format("{} has a dependency record but no direct reference", name);

    std::set<std::string> names;
    for (const auto& [name, unused] : expected) names.insert(name);
    for (const auto& [name, unused] : m_LoadedAssetBundles) names.insert(name);
    for (const auto& [name, unused] : m_CreatingAssetBundles) names.insert(name);
    for (const auto& [name, unused] : m_LocalLoadingReferenceCount) names.insert(name);
    for (const auto& [name, unused] : m_HeldReferenceCount) names.insert(name);
    for (const std::string& name : names) {
        const bool loaded = m_LoadedAssetBundles.contains(name);
        const bool loading = m_CreatingAssetBundles.contains(name);
        const bool held = m_HeldReferenceCount.contains(name);
        const bool failed = m_DownloadingErrors.contains(name);
        if (loaded && loading) return fmt::format("{} is both loaded and loading", name);
        if ((loaded || loading) && (held || failed))
            return fmt::format("{} has a file and also a failure's count or error", name);
        if (loading != m_LocalLoadingReferenceCount.contains(name))
            return fmt::format("{} has a gathered count without a file load, or the reverse", name);
        if (loaded && m_LoadedAssetBundles.at(name).m_ReferencedCount < 1)
            return fmt::format("{} is loaded with {} references", name,
                               m_LoadedAssetBundles.at(name).m_ReferencedCount);
        if (loading && m_LocalLoadingReferenceCount.at(name) < 0)
            return fmt::format("{} gathered {} references", name, m_LocalLoadingReferenceCount.at(name));
        if (held && m_HeldReferenceCount.at(name) < 1)
            return fmt::format("{} keeps a held count of {}", name, m_HeldReferenceCount.at(name));
        const auto want = expected.contains(name) ? expected.at(name) : 0;
        if (ReferenceCount(name) != want)
            return fmt::format("{} holds {} references where its holders account for {}", name,
                               ReferenceCount(name), want);
    }
    return {};
}
#endif

void AssetBundleManager::Validate([[maybe_unused]] std::string_view after) {
#if ORN_VALIDATE
    const std::string broken = FindBrokenReferenceRule();
    if (broken.empty()) return;
    const std::string message =
        fmt::format("[AssetBundleManager] reference rule broken after {}: {}", after, broken);
    engine::Log::Error(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
#endif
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
    Validate("the loads that finished");
    StepOperations();
    Validate("the operations' step");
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
            // The references stay with their holders until they release them; the closure
            // references of the failed bundle's loads are theirs too.
            if (gathered > 0) m_HeldReferenceCount[name] += gathered;
            continue;
        }
        if (gathered <= 0) {
            // Every reference was released while the file was loading.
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
        // One broken load, whatever it throws, must not stall the others or leave the list half
        // compacted; it ends with its error.
        try {
            again = operation->Update();
        } catch (const std::exception& error) {
            operation->Error = error.what();
            LogError(error.what());
        } catch (...) {
            operation->Error = "a load operation raised an unknown exception";
            LogError(operation->Error);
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
    m_DirectReferenceCount.clear();
    m_HeldReferenceCount.clear();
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
