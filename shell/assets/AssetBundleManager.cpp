#include "shell/assets/AssetBundleManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <set>
#include <stdexcept>
#include <unordered_map>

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

// Information and warning lines are built only when they are written: a busy screen makes thousands
// of loads and releases a frame, and in errors-only mode their texts would be thrown away.
bool Chatty() {
    return AssetBundleManager::logMode == LogMode::All;
}

engine::Handle<AssetBundleManager>& Stepper() {
    static engine::Handle<AssetBundleManager> stepper;
    return stepper;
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
    if (Chatty())
        Log(LogType::Info,
            fmt::format("Loading {} of type {} from bundle {}", assetName, type, assetBundleName));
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
    if (Chatty())
        Log(LogType::Info, fmt::format("Loading scene {} from bundle {}", levelName, assetBundleName));
    const bool accepted = LoadAssetBundle(assetBundleName);
    auto operation = std::make_shared<AssetBundleLoadLevelOperation>(
        std::move(assetBundleName), std::move(levelName), isAdditive, allowSceneActivation);
    if (!accepted) operation->Error = std::string(kNoManifestError);
    m_InProgressOperations.push_back(operation);
    return operation;
}

// ---- Bookkeeping by bundle id ------------------------------------------------------------------

struct AssetBundleManager::Internals {
    using Id = std::int32_t;
    using IdList = std::vector<Id>;

    // An entry of a bundle's dependants: the bundle whose record lists it, and which record it was
    // (records of one bundle come and go; an entry of an old one is skipped and later pruned).
    struct Dependant {
        Id bundle;
        std::uint32_t record;
    };

    // What the three lists of bundles say about one of them.
    struct Flags {
        bool loaded = false, loading = false, failed = false;
        bool Tracked() const { return loaded || loading || failed; }
    };

    struct Bundle {
        std::string name;
        // The node of m_LoadedAssetBundles while loaded (map nodes do not move).
        LoadedAssetBundle* loaded = nullptr;
        bool loading = false;       // in m_CreatingAssetBundles
        bool failed = false;        // in m_DownloadingErrors
        std::int32_t gathered = 0;  // references taken while the file loads
        std::int32_t held = 0;      // references on a bundle without a file
        std::int32_t direct = 0;    // references callers hold directly

        // The record: the closure as it was when the first direct reference was taken.
        std::shared_ptr<const IdList> record;
        std::uint32_t recordNumber = 0;  // bumped when a record is taken and when it goes
        // Bundles of the record that are not loaded, that failed, that are not tracked at all.
        std::int32_t notLoaded = 0, failedCount = 0, untracked = 0;

        std::vector<Dependant> dependants;
        std::int32_t liveDependants = 0;

        // Derived from the manifest of generation `derivedFrom`; recomputed after a new one.
        std::uint64_t directFrom = 0, closureFrom = 0;
        IdList direct_dependencies;
        std::shared_ptr<const IdList> closure;
        std::uint64_t mark = 0;

        Flags State() const { return {loaded != nullptr, loading, failed}; }
    };

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    // Stable references: ids are handed out while references to other bundles are held.
    static inline std::deque<Bundle> bundles;
    static inline std::unordered_map<std::string, Id, Hash, std::equal_to<>> ids;
    static inline std::uint64_t manifestGeneration = 1;
    static inline std::uint64_t markStamp = 0;
    static inline std::size_t recordCount = 0;

    static Bundle& At(Id id) { return bundles[static_cast<std::size_t>(id)]; }

    static Id Intern(std::string_view name) {
        if (const auto it = ids.find(name); it != ids.end()) return it->second;
        const Id id = static_cast<Id>(bundles.size());
        bundles.emplace_back().name = std::string(name);
        ids.emplace(std::string(name), id);
        return id;
    }

    // The bundle's id, or -1 for a name never seen (nothing is known of it).
    static Id Find(std::string_view name) {
        const auto it = ids.find(name);
        return it == ids.end() ? -1 : it->second;
    }

    static const IdList& DirectOf(Id id) {
        if (At(id).directFrom != manifestGeneration) {
            IdList list;
            if (m_AssetBundleManifest)
                for (const std::string& d : m_AssetBundleManifest->GetDirectDependencies(At(id).name))
                    list.push_back(Intern(d));
            Bundle& b = At(id);
            b.direct_dependencies = std::move(list);
            b.directFrom = manifestGeneration;
        }
        return At(id).direct_dependencies;
    }

    // Direct and indirect dependencies, each once, breadth-first from the direct ones in listed
    // order; never the bundle itself, even through a cycle. Once per bundle and manifest.
    static std::shared_ptr<const IdList> ClosureOf(Id id) {
        if (At(id).closureFrom == manifestGeneration) return At(id).closure;
        const std::uint64_t stamp = ++markStamp;
        At(id).mark = stamp;
        auto out = std::make_shared<IdList>();
        const auto visit = [&](Id of) {
            for (const Id d : DirectOf(of)) {
                Bundle& dependency = At(d);
                if (dependency.mark == stamp) continue;
                dependency.mark = stamp;
                out->push_back(d);
            }
        };
        visit(id);
        for (std::size_t next = 0; next < out->size(); ++next) visit((*out)[next]);
        Bundle& b = At(id);
        b.closure = std::move(out);
        b.closureFrom = manifestGeneration;
        return b.closure;
    }

    static void TakeRecord(Id id, std::shared_ptr<const IdList> closure) {
        Bundle& b = At(id);
        b.record = std::move(closure);
        const std::uint32_t number = ++b.recordNumber;
        b.notLoaded = b.failedCount = b.untracked = 0;
        for (const Id d : *b.record) {
            Bundle& dependency = At(d);
            const Flags f = dependency.State();
            b.notLoaded += !f.loaded;
            b.failedCount += f.failed;
            b.untracked += !f.Tracked();
            dependency.dependants.push_back({id, number});
            ++dependency.liveDependants;
        }
        ++recordCount;
    }

    static void DropRecord(Id id) {
        Bundle& b = At(id);
        if (!b.record) return;
        ++b.recordNumber;
        for (const Id d : *b.record) {
            Bundle& dependency = At(d);
            --dependency.liveDependants;
            // Entries of gone records are pruned once they outnumber the live ones.
            if (dependency.dependants.size() > 2 * static_cast<std::size_t>(dependency.liveDependants) + 8)
                Prune(dependency);
        }
        b.record.reset();
        b.notLoaded = b.failedCount = b.untracked = 0;
        --recordCount;
    }

    static bool Live(const Dependant& d) {
        const Bundle& holder = At(d.bundle);
        return holder.record && holder.recordNumber == d.record;
    }

    static void Prune(Bundle& b) {
        std::erase_if(b.dependants, [](const Dependant& d) { return !Live(d); });
    }

    // Tells the records that list the bundle how its state moved.
    static void Changed(Id id, Flags before) {
        Bundle& b = At(id);
        const Flags now = b.State();
        const int loaded = int(before.loaded) - int(now.loaded);  // added to notLoaded
        const int failed = int(now.failed) - int(before.failed);
        const int untracked = int(before.Tracked()) - int(now.Tracked());
        if (loaded == 0 && failed == 0 && untracked == 0) return;
        for (const Dependant& d : b.dependants) {
            if (!Live(d)) continue;
            Bundle& holder = At(d.bundle);
            holder.notLoaded += loaded;
            holder.failedCount += failed;
            holder.untracked += untracked;
        }
    }

    static void RecordError(Id id, std::string error) {
        Bundle& b = At(id);
        const Flags before = b.State();
        LogError(error);
        m_DownloadingErrors.emplace(b.name, std::move(error));
        b.failed = true;
        Changed(id, before);
    }

    // One reference, wherever the bundle's count lives; starts its file load when it has none.
    // Whether the bundle was already known (failed, loaded or loading).
    static bool Reference(Id id, std::int32_t refCount) {
        Bundle& b = At(id);
        if (b.failed) {
            b.held += refCount;
            return true;
        }
        if (b.loaded) {
            b.loaded->m_ReferencedCount += refCount;
            return true;
        }
        if (b.loading) {
            b.gathered += refCount;
            return true;
        }

        // References still held from a failure whose error was removed travel with the new load.
        const std::int32_t gathered = refCount + b.held;
        b.held = 0;

        // Names that are not in the location table become paths below BaseLocalPath; they come from
        // callers and from the manifest, which is downloaded data, so they must stay below it.
        std::string path;
        if (auto listed = assetBundleURL.find(b.name); listed != assetBundleURL.end()) {
            path = listed->second;
        } else if (engine::RelativePathProblem(b.name).empty()) {
            path = BaseLocalPath + b.name;
        } else {
            RecordError(id, fmt::format("{0} is not a valid bundle name.", b.name));
            b.held += gathered;
            return true;
        }
        const Flags before = b.State();
        b.gathered = gathered;
        b.loading = true;
        m_CreatingAssetBundles[b.name] = engine::Bundle::LoadFromFileAsync(path, kBackgroundLoadingPriority);
        Changed(id, before);
        if (Chatty()) Log(LogType::Info, "Loading bundle file " + path);
        return false;
    }

    static void Release(Id id) {
        Bundle& b = At(id);
        if (b.loaded) {
            if (--b.loaded->m_ReferencedCount > 0) return;
            const Flags before = b.State();
            std::shared_ptr<engine::Bundle> bundle = std::move(b.loaded->m_AssetBundle);
            m_LoadedAssetBundles.erase(b.name);
            b.loaded = nullptr;
            DropRecord(id);
            Changed(id, before);
            if (bundle) bundle->Unload(true);
            if (Chatty()) Log(LogType::Info, b.name + " has been unloaded");
            return;
        }
        // Still loading: the gathered count is applied when the file arrives. The rule keeps it at or
        // above the direct references left, so it cannot go below 0.
        if (b.loading) {
            if (b.gathered > 0) --b.gathered;
            return;
        }
        if (b.held > 0) --b.held;
    }

    static void TakeDirectReference(Id id, bool isLoadingAssetBundleManifest) {
        Reference(id, 1);
        if (At(id).direct++ == 0 && !isLoadingAssetBundleManifest) {
            std::shared_ptr<const IdList> closure = ClosureOf(id);
            if (!closure->empty()) TakeRecord(id, std::move(closure));
        }
        // Taking a reference never touches the records, so the record is walked in place.
        if (const std::shared_ptr<const IdList>& record = At(id).record)
            for (const Id d : *record) Reference(d, 1);
    }

    static void Clear() {
        bundles.clear();
        ids.clear();
        ++manifestGeneration;
        recordCount = 0;
    }
};

bool DependencyRecords::contains(std::string_view name) const {
    const auto id = AssetBundleManager::Internals::Find(name);
    return id >= 0 && AssetBundleManager::Internals::At(id).record != nullptr;
}

std::size_t DependencyRecords::size() const {
    return AssetBundleManager::Internals::recordCount;
}

std::vector<std::string> DependencyRecords::at(std::string_view name) const {
    using I = AssetBundleManager::Internals;
    const auto id = I::Find(name);
    if (id < 0 || !I::At(id).record) throw std::out_of_range("no dependency record for " + std::string(name));
    std::vector<std::string> names;
    for (const I::Id d : *I::At(id).record) names.push_back(I::At(d).name);
    return names;
}

bool AssetBundleManager::LoadAssetBundle(const std::string& assetBundleName,
                                         bool isLoadingAssetBundleManifest) {
    if (!isLoadingAssetBundleManifest && !m_AssetBundleManifest) {
        LogError("Please load assetbundle " + assetBundleName + " after AssetBundleManager.Initialize()");
        LogError(kNoManifestError);
        return false;
    }
    Internals::TakeDirectReference(Internals::Intern(assetBundleName), isLoadingAssetBundleManifest);
    Validate("a load");
    return true;
}

void AssetBundleManager::AddInProgressOperation(std::shared_ptr<AssetBundleLoadOperation> operation) {
    if (operation) m_InProgressOperations.push_back(std::move(operation));
}

void AssetBundleManager::UnloadAssetBundle(const std::string& assetBundleName) {
    const Internals::Id id = Internals::Find(assetBundleName);
    if (id >= 0 && Internals::At(id).direct > 0) {
        Internals::Bundle& b = Internals::At(id);
        // Kept alive here: the release below may drop the record.
        const std::shared_ptr<const Internals::IdList> record = b.record;
        if (--b.direct == 0) Internals::DropRecord(id);
        if (record)
            for (const Internals::Id d : *record) Internals::Release(d);
        Internals::Release(id);
    } else {
        if (Chatty())
            Log(LogType::Warning, assetBundleName + " is released more often than it was loaded; ignored");
    }
    if (id >= 0 && Internals::At(id).failed) {
        Internals::Bundle& b = Internals::At(id);
        const Internals::Flags before = b.State();
        m_DownloadingErrors.erase(assetBundleName);
        b.failed = false;
        Internals::Changed(id, before);
    }
    Validate("a release");
}

std::shared_ptr<engine::Bundle> AssetBundleManager::GetLoadedAssetBundle(const std::string& assetBundleName,
                                                                         std::string& error) {
    const Internals::Id id = Internals::Find(assetBundleName);
    if (id < 0) return nullptr;
    const Internals::Bundle& b = Internals::At(id);
    if (b.failed) {
        error = m_DownloadingErrors.at(assetBundleName);
        return nullptr;
    }
    if (!b.loaded) return nullptr;
    if (!b.record || (b.failedCount == 0 && b.notLoaded == 0)) return b.loaded->m_AssetBundle;
    if (b.failedCount == 0) return nullptr;
    // Which comes first in the record decides: a failed dependency, or one still loading.
    for (const Internals::Id d : *b.record) {
        const Internals::Bundle& dependency = Internals::At(d);
        if (dependency.failed) {
            error = m_DownloadingErrors.at(dependency.name);
            return b.loaded->m_AssetBundle;
        }
        if (!dependency.loaded) return nullptr;
    }
    return b.loaded->m_AssetBundle;
}

bool AssetBundleManager::CanBecomeReady(const std::string& name) {
    const Internals::Id id = Internals::Find(name);
    if (id < 0) return false;
    const Internals::Bundle& b = Internals::At(id);
    return b.State().Tracked() && (!b.record || b.untracked == 0);
}

std::int32_t AssetBundleManager::GatheredCount(const std::string& name) {
    const Internals::Id id = Internals::Find(name);
    return id >= 0 && Internals::At(id).loading ? Internals::At(id).gathered : 0;
}

std::int32_t AssetBundleManager::HeldCount(const std::string& name) {
    const Internals::Id id = Internals::Find(name);
    return id >= 0 ? Internals::At(id).held : 0;
}

std::int32_t AssetBundleManager::ReferenceCount(const std::string& name) {
    const Internals::Id id = Internals::Find(name);
    if (id < 0) return 0;
    const Internals::Bundle& b = Internals::At(id);
    if (b.loaded) return b.loaded->m_ReferencedCount;
    return (b.loading ? b.gathered : 0) + b.held;
}

std::int32_t AssetBundleManager::DirectReferenceCount(const std::string& name) {
    const Internals::Id id = Internals::Find(name);
    return id >= 0 ? Internals::At(id).direct : 0;
}

#if ORN_VALIDATE
std::string AssetBundleManager::FindBrokenReferenceRule() {
    using I = Internals;
    // What the rule says every bundle must hold: its direct references plus one per direct
    // reference to a bundle whose record lists it.
    std::vector<std::int64_t> expected(I::bundles.size(), 0);
    std::size_t records = 0;
    for (I::Id id = 0; id < static_cast<I::Id>(I::bundles.size()); ++id) {
        const I::Bundle& b = I::At(id);
        if (b.direct < 0) return fmt::format("{} keeps a direct count of {}", b.name, b.direct);
        if (b.direct == 0) {
            if (b.record) return fmt::format("{} has a dependency record but no direct reference", b.name);
            continue;
        }
        expected[static_cast<std::size_t>(id)] += b.direct;
        if (!b.record) continue;
        ++records;
        std::set<I::Id> seen;
        std::int32_t notLoaded = 0, failed = 0, untracked = 0;
        for (const I::Id d : *b.record) {
            if (d == id) return fmt::format("{} lists itself as a dependency", b.name);
            if (!seen.insert(d).second)
                return fmt::format("{} lists the dependency {} twice", b.name, I::At(d).name);
            expected[static_cast<std::size_t>(d)] += b.direct;
            const I::Flags f = I::At(d).State();
            notLoaded += !f.loaded;
            failed += f.failed;
            untracked += !f.Tracked();
        }
        if (notLoaded != b.notLoaded || failed != b.failedCount || untracked != b.untracked)
            return fmt::format(
                "{} counts {} not loaded, {} failed, {} untracked dependencies where its record has {}, {}, "
                "{}",
                b.name, b.notLoaded, b.failedCount, b.untracked, notLoaded, failed, untracked);
    }
    if (records != I::recordCount)
        return fmt::format("{} dependency records are counted where {} exist", I::recordCount, records);
    if (m_LoadedAssetBundles.size() + m_CreatingAssetBundles.size() + m_DownloadingErrors.size() >
        I::bundles.size())
        return "a bundle is listed by a name that has no id";

    for (I::Id id = 0; id < static_cast<I::Id>(I::bundles.size()); ++id) {
        const I::Bundle& b = I::At(id);
        const std::string& name = b.name;
        const auto loadedNode = m_LoadedAssetBundles.find(name);
        const bool loaded = loadedNode != m_LoadedAssetBundles.end();
        if (loaded != (b.loaded != nullptr) || (loaded && &loadedNode->second != b.loaded))
            return fmt::format("{} is loaded by one list and not by the other", name);
        if (m_CreatingAssetBundles.contains(name) != b.loading)
            return fmt::format("{} has a gathered count without a file load, or the reverse", name);
        if (m_DownloadingErrors.contains(name) != b.failed)
            return fmt::format("{} has an error that its counts do not know of, or the reverse", name);
        const bool loading = b.loading, failed = b.failed, held = b.held > 0;
        if (loaded && loading) return fmt::format("{} is both loaded and loading", name);
        if ((loaded || loading) && (held || failed))
            return fmt::format("{} has a file and also a failure's count or error", name);
        if (!loading && b.gathered != 0)
            return fmt::format("{} keeps a gathered count of {} without a file load", name, b.gathered);
        if (loaded && b.loaded->m_ReferencedCount < 1)
            return fmt::format("{} is loaded with {} references", name, b.loaded->m_ReferencedCount);
        if (loading && b.gathered < 0) return fmt::format("{} gathered {} references", name, b.gathered);
        if (b.held < 0) return fmt::format("{} keeps a held count of {}", name, b.held);
        std::int32_t live = 0;
        for (const I::Dependant& d : b.dependants) live += I::Live(d);
        if (live != b.liveDependants)
            return fmt::format("{} counts {} records that list it where {} do", name, b.liveDependants, live);
        const auto want = expected[static_cast<std::size_t>(id)];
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
    // Closures come from the manifest; the records taken from the old one stay as they are.
    ++Internals::manifestGeneration;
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
        const auto pending = m_CreatingAssetBundles.find(name);
        std::shared_ptr<engine::BundleCreateRequest> request = std::move(pending->second);
        m_CreatingAssetBundles.erase(pending);
        const Internals::Id id = Internals::Find(name);
        Internals::Bundle& b = Internals::At(id);
        const Internals::Flags before = b.State();
        const std::int32_t gathered = b.gathered;
        b.gathered = 0;
        b.loading = false;

        std::shared_ptr<engine::Bundle> bundle = request->GetBundle();
        if (!bundle) {
            Internals::Changed(id, before);
            if (!b.failed) {
                const std::string reason = request->GetError();
                Internals::RecordError(id, fmt::format("{0} is not exist.", name));
                if (!reason.empty()) LogError(name + ": " + reason);
            }
            // The references stay with their holders until they release them; the closure
            // references of the failed bundle's loads are theirs too.
            if (gathered > 0) b.held += gathered;
            continue;
        }
        if (gathered <= 0) {
            Internals::Changed(id, before);
            // Every reference was released while the file was loading.
            bundle->Unload(true);
            if (Chatty()) Log(LogType::Info, name + " was released before it finished loading");
            continue;
        }
        std::string ownName = bundle->GetName();
        if (ownName.empty()) ownName = Orn::Settings::PlatformName();
        auto [node, inserted] = m_LoadedAssetBundles.insert_or_assign(
            name, LoadedAssetBundle{std::move(ownName), std::move(bundle), gathered});
        b.loaded = &node->second;
        Internals::Changed(id, before);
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
    m_DownloadingErrors.clear();
    m_InProgressOperations.clear();
    Internals::Clear();
    m_AssetBundleManifest.reset();
    assetBundleURL.clear();
    BaseLocalPath.clear();
    logMode = LogMode::All;
    IsInited = false;
}

}  // namespace AssetBundles
