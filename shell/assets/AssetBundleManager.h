#pragma once
// The bundle loader: loads resource bundle files, resolves their dependencies through the bundle
// manifest, counts references so that a shared bundle is loaded once and unloaded with its last
// user, and steps asset and scene load operations to completion.
//
// Everything is static except the per-frame step, which runs on the loader's own component (the
// scene object "AssetBundleManager", kept across scene changes, made by Initialize). Main thread
// only; the file, asset and scene loads of the engine run in the background and are polled here.
//
// Reference rules (also where the loader is stricter than "load once, release once"):
//  - every accepted load of a bundle takes one reference to it and one to each of its dependencies
//    (all of them, direct and indirect, as the manifest lists them); every UnloadAssetBundle gives
//    those back, so repeated loads and unloads of one bundle stay balanced;
//  - references taken while the file is still loading are gathered and applied when it finishes;
//    releasing them before that is honoured too: a file whose references all went away while it
//    was loading is unloaded as soon as it arrives;
//  - a bundle that fails to load keeps its error until UnloadAssetBundle removes it (so the next
//    load tries the file again); its dependencies are released as soon as the failure is known.
// A load asked for before a manifest is installed loads nothing; its operation reports done at
// once with the error text kNoManifestError.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "shell/assets/AssetBundleLoadOperation.h"

namespace engine {
class Bundle;
class BundleCreateRequest;
class BundleManifest;
}  // namespace engine

namespace AssetBundles {

enum class LogMode { All = 0, JustErrors = 1 };
enum class LogType { Info, Warning, Error };

// A loaded bundle and the references held on it.
struct LoadedAssetBundle {
    // The bundle's own name, or the platform name when that is empty.
    std::string name;
    std::shared_ptr<engine::Bundle> m_AssetBundle;
    std::int32_t m_ReferencedCount = 1;
};

class AssetBundleManager : public engine::Component {
public:
    static constexpr std::string_view kManifestAssetName = "AssetBundleManifest";
    static constexpr std::string_view kNoManifestError =
        "Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()";

    // The location table: bundle name to full file path, filled by the hot update.
    static inline std::map<std::string, std::string> assetBundleURL;
    // Directory (with its trailing separator) for bundles the location table does not list.
    static inline std::string BaseLocalPath;
    static inline LogMode logMode = LogMode::All;
    static inline bool IsInited = false;

    // Creates the stepping component if needed and starts loading the manifest bundle (named after
    // the platform); the returned operation is already registered for stepping.
    static std::shared_ptr<AssetBundleLoadManifestOperation> Initialize();
    // Takes one reference to the bundle (loading it and its dependencies if needed) and returns an
    // operation, already registered for stepping, for the asset of that name and type name
    // (engine::<Asset>::kTypeName). An empty asset name asks for every asset of the type.
    static std::shared_ptr<AssetBundleLoadAssetOperationFull> LoadAssetAsync(std::string assetBundleName,
                                                                             std::string assetName,
                                                                             std::string_view type);
    // The same for a scene of the bundle.
    static std::shared_ptr<AssetBundleLoadLevelOperation> LoadLevelAsync(std::string assetBundleName,
                                                                         std::string levelName,
                                                                         bool isAdditive,
                                                                         bool allowSceneActivation);
    // Releases one reference to the bundle and one to each of its recorded dependencies; a bundle
    // whose count reaches 0 is unloaded with every object loaded from it. Removes a recorded error.
    static void UnloadAssetBundle(const std::string& assetBundleName);
    // The loaded bundle once it and its dependencies are ready, else nullptr. `error` receives the
    // bundle's error (nullptr returned) or the first failed dependency's (the bundle returned).
    static std::shared_ptr<engine::Bundle> GetLoadedAssetBundle(const std::string& assetBundleName,
                                                                std::string& error);

    // "[AssetBundleManager] " + text to the engine log: errors always, other lines only in All mode.
    static void Log(LogType logType, std::string_view text);
    static void LogError(std::string_view text) { Log(LogType::Error, text); }

    static const std::shared_ptr<engine::BundleManifest>& GetManifest() { return m_AssetBundleManifest; }
    // Installs a manifest, releasing the manifest bundle's reference if one was installed before.
    static void SetManifest(std::shared_ptr<engine::BundleManifest> manifest);

    // Diagnostics and tests.
    static const std::map<std::string, LoadedAssetBundle>& LoadedBundles() { return m_LoadedAssetBundles; }
    static bool IsLoading(const std::string& name) { return m_CreatingAssetBundles.contains(name); }
    // References gathered for a bundle whose file is still loading; 0 when it is not loading.
    static std::int32_t GatheredCount(const std::string& name);
    static const std::map<std::string, std::string>& Errors() { return m_DownloadingErrors; }
    static const std::map<std::string, std::vector<std::string>>& Dependencies() { return m_Dependencies; }
    static std::size_t InProgressCount() { return m_InProgressOperations.size(); }
    // Whether an operation waiting for this bundle can still see it ready: the bundle and every
    // recorded dependency are loaded, loading or failed.
    static bool CanBecomeReady(const std::string& name);

    // Forgets everything: unloads every loaded bundle, drops pending loads, operations, errors,
    // records, the manifest and the location table, and restores the log mode and base path.
    // For tests and shutdown.
    static void Reset();

protected:
    void OnFrame() override;

private:
    // Refused (false) when no manifest is installed and this is not the manifest itself.
    static bool LoadAssetBundle(const std::string& assetBundleName,
                                bool isLoadingAssetBundleManifest = false);
    // Whether the bundle was already known (failed, loaded or loading); otherwise starts its file load.
    static bool LoadAssetBundleInternal(const std::string& assetBundleName, bool isLoadingAssetBundleManifest,
                                        std::int32_t refCount);
    static void UnloadAssetBundleInternal(const std::string& assetBundleName);
    static void ReleaseDependencies(const std::string& assetBundleName);
    static void RecordError(const std::string& assetBundleName, std::string error);
    static void EnsureStepper();
    void FinishLoads();
    static void StepOperations();

    static inline std::shared_ptr<engine::BundleManifest> m_AssetBundleManifest;
    static inline std::map<std::string, LoadedAssetBundle> m_LoadedAssetBundles;
    static inline std::map<std::string, std::shared_ptr<engine::BundleCreateRequest>> m_CreatingAssetBundles;
    static inline std::map<std::string, std::string> m_DownloadingErrors;
    static inline std::vector<std::shared_ptr<AssetBundleLoadOperation>> m_InProgressOperations;
    static inline std::map<std::string, std::vector<std::string>> m_Dependencies;
    static inline std::map<std::string, std::int32_t> m_LocalLoadingReferenceCount;

    std::vector<std::string> keysToRemove;
};

}  // namespace AssetBundles
