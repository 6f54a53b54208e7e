#pragma once
// The bundle loader: loads resource bundle files, resolves their dependencies through the bundle
// manifest, counts references so that a shared bundle is loaded once and unloaded with its last
// user, and steps asset and scene load operations to completion.
//
// Everything is static except the per-frame step, which runs on the loader's own component (the
// scene object "AssetBundleManager", kept across scene changes, made by Initialize). Main thread
// only; the file, asset and scene loads of the engine run in the background and are polled here.
//
// Reference rule (the one place it is written down; every path of the loader follows it, and the
// validation build checks it after every step):
//
//  - Holders. A reference to a bundle is held either directly, by a caller (each accepted
//    LoadAssetAsync or LoadLevelAsync, and Initialize for the manifest bundle), or on behalf of a
//    direct reference to another bundle: a direct reference to X also holds one reference to every
//    bundle of X's dependency closure (direct and indirect dependencies, each once, as the manifest
//    lists them). Intermediate bundles hold nothing themselves: in a -> b -> c, loading a references
//    a, b and c once each; loading b as well adds one to b and c.
//  - The closure is recorded (Dependencies()) when X gets its first direct reference and reused by
//    every further direct reference, so that each release gives back exactly what its load took even
//    if the manifest is replaced meanwhile. The record goes when the last direct reference goes.
//  - Taken: at the load call, whatever state the bundle is in. Released: only by UnloadAssetBundle,
//    one direct reference to X and one reference to each bundle of X's record. An UnloadAssetBundle
//    of a bundle without a direct reference releases nothing (it would steal a dependant's
//    reference); it only removes a recorded error.
//  - Where the count lives: loaded bundles in m_ReferencedCount, bundles whose file is loading in
//    the gathered count (applied when the file arrives), bundles without a file (failed, or whose
//    error was removed while dependants still hold them) in a held count. A count never goes below
//    0 and always equals the references held by the rule above.
//  - Success: the gathered count becomes the loaded count. A file whose references all went while
//    it was loading is unloaded as soon as it arrives.
//  - Failure (missing, truncated, empty, not an archive, no index, bad name): the error is recorded
//    and the references stay held, on the failed bundle and on its closure; nothing is released
//    until their holders call UnloadAssetBundle. Removing the error (UnloadAssetBundle does) lets
//    the next reference taken on the bundle, directly or through a dependant's load, read the file
//    again; that load gathers the references still held.
//  - Cancel: releasing while the file is loading lowers the gathered count (never below the direct
//    references left); an operation waiting for a bundle nobody holds any more ends with an error.
//  - Count 0: the bundle is unloaded with every object loaded from it.
// A load asked for before a manifest is installed takes no reference and loads nothing; its
// operation reports done at once with the error text kNoManifestError.
//
// Cost: the counts live on small integer ids given to bundle names as they are first seen; a
// bundle's closure is computed once per installed manifest and shared by the records taken from it;
// each record keeps how many of its bundles are not loaded, failed or untracked, updated when one of
// them changes state, so that asking whether a bundle is ready costs the same however deep its
// dependencies go. A load or release still touches each bundle of the closure once: that is what
// the rule counts.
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

// The dependency records by bundle name (diagnostics and tests): a bundle is listed while it has a
// direct reference and a closure that is not empty.
class DependencyRecords {
public:
    bool contains(std::string_view name) const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // The record in order; throws std::out_of_range for a bundle without one.
    std::vector<std::string> at(std::string_view name) const;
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
    // Steps an operation of the caller's own kind with the loader's, from the next frame on, until
    // its Update returns false. Whatever one operation throws ends that operation (its Error says
    // why) and never the others.
    static void AddInProgressOperation(std::shared_ptr<AssetBundleLoadOperation> operation);
    // Releases one direct reference to the bundle and one to each of its recorded dependencies; a
    // bundle whose count reaches 0 is unloaded with every object loaded from it. A bundle without a
    // direct reference is left alone. Removes a recorded error either way.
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
    // References held on a bundle that has no file loaded or loading (it failed); 0 otherwise.
    static std::int32_t HeldCount(const std::string& name);
    // The references held on a bundle in whichever state it is: loaded, loading or failed.
    static std::int32_t ReferenceCount(const std::string& name);
    // How many of them callers hold directly (loads not yet released).
    static std::int32_t DirectReferenceCount(const std::string& name);
    static const std::map<std::string, std::string>& Errors() { return m_DownloadingErrors; }
    static const DependencyRecords& Dependencies() {
        static const DependencyRecords records;
        return records;
    }
    static std::size_t InProgressCount() { return m_InProgressOperations.size(); }
    // Whether an operation waiting for this bundle can still see it ready: the bundle and every
    // recorded dependency are loaded, loading or failed.
    static bool CanBecomeReady(const std::string& name);

#if ORN_VALIDATE
    // The first way the counts and records break the reference rule above, or empty when they
    // keep it. Run after every load, release and frame step of the validation build, which aborts
    // naming the broken invariant.
    static std::string FindBrokenReferenceRule();
#endif

    // Forgets everything: unloads every loaded bundle, drops pending loads, operations, errors,
    // records, the manifest and the location table, and restores the log mode and base path.
    // For tests and shutdown.
    static void Reset();

protected:
    void OnFrame() override;

private:
    friend class DependencyRecords;
    // The id-keyed counts and records, and every operation on them (the source file).
    struct Internals;
    // Refused (false) when no manifest is installed and this is not the manifest itself.
    static bool LoadAssetBundle(const std::string& assetBundleName,
                                bool isLoadingAssetBundleManifest = false);
    static void Validate(std::string_view after);
    static void EnsureStepper();
    void FinishLoads();
    static void StepOperations();

    // Loaded, loading and failed bundles by name; the counts and records are kept by bundle id in the
    // source file, next to the code that is their only writer.
    static inline std::shared_ptr<engine::BundleManifest> m_AssetBundleManifest;
    static inline std::map<std::string, LoadedAssetBundle> m_LoadedAssetBundles;
    static inline std::map<std::string, std::shared_ptr<engine::BundleCreateRequest>> m_CreatingAssetBundles;
    static inline std::map<std::string, std::string> m_DownloadingErrors;
    static inline std::vector<std::shared_ptr<AssetBundleLoadOperation>> m_InProgressOperations;

    std::vector<std::string> keysToRemove;
};

}  // namespace AssetBundles
