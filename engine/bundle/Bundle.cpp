#include "engine/bundle/Bundle.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/detail/BundleData.h"
#include "engine/bundle/detail/Workers.h"
#include "engine/core/RelativePath.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {

// The loaded bundles by name (names are unique among them: a load of a second one fails); a bundle
// leaves when it is unloaded or destroyed. Keyed, so that loading and unloading thousands of
// bundles costs no walk of the others. Main thread only. Never destroyed: bundles held by other
// static objects (the asset bundle manager's tables) may be released during the process's exit,
// after this table would be gone.
struct LoadedEntry {
    const Bundle* bundle;
    std::weak_ptr<Bundle> handle;
    std::uint64_t serial;  // load order
};
std::uint64_t lastSerial = 0;
std::unordered_map<std::string, LoadedEntry>& LoadedTable() {
    static auto* table = new std::unordered_map<std::string, LoadedEntry>();
    return *table;
}

void Forget(const Bundle& bundle) {
    auto& table = LoadedTable();
    if (const auto it = table.find(bundle.GetName()); it != table.end() && it->second.bundle == &bundle)
        table.erase(it);
}

bool TypeMatches(std::string_view wanted, const std::string& type) {
    return wanted.empty() || wanted == Asset::kTypeName || wanted == type;
}

struct Decoded {
    std::uint32_t position;        // in the index
    std::shared_ptr<Asset> asset;  // nullptr when decoding failed
    std::string error;
};

}  // namespace

namespace detail {

// Asset loads from one bundle waiting for a loader thread. Loads asked for before a thread takes
// the batch up join it; the thread opens the file once for all of them.
struct DecodeBatch {
    struct Item {
        std::shared_ptr<AssetRequest> request;
        std::vector<std::uint32_t> wanted;  // index positions, index order
    };
    std::mutex mutex;
    bool started = false;                // guarded by mutex; items and missing are fixed once set
    std::vector<Item> items;             // main thread, before started
    std::vector<std::uint32_t> missing;  // positions to decode, each once
    std::vector<bool> inMissing;         // by index position: so joining stays linear
};

}  // namespace detail

namespace {

std::shared_ptr<Asset> DecodeAt(const detail::BundleData& data, const detail::ZipReader& zip,
                                std::uint32_t position) {
    const BundleAssetEntry& a = data.index.assets[position];
    const detail::Bytes bytes = zip.Read(a.entry);
    const AssetSource source{a.name, data.index.name, a.entry, bytes, [&zip](std::string_view entry) {
                                 CheckRelativePath(entry, "entry");
                                 return zip.Read(entry);
                             }};
    return AssetDecoders::Decode(a.type, source);
}

}  // namespace

Bundle::Bundle(std::shared_ptr<const detail::BundleData> bundleData)
    : data(std::move(bundleData)), loaded(data->index.assets.size()) {}

Bundle::~Bundle() {
    // A bundle dropped without Unload leaves the table too.
    Forget(*this);
}

const std::string& Bundle::GetName() const {
    return data->index.name;
}

const std::string& Bundle::GetPath() const {
    return data->path;
}

const BundleIndex& Bundle::GetIndex() const {
    return data->index;
}

std::vector<std::shared_ptr<Bundle>> Bundle::GetAllLoadedBundles() {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Bundle>>> found;
    for (const auto& [name, entry] : LoadedTable())
        if (auto b = entry.handle.lock(); b && !b->unloaded) found.emplace_back(entry.serial, std::move(b));
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<Bundle>> out;
    out.reserve(found.size());
    for (auto& [serial, bundle] : found) out.push_back(std::move(bundle));
    return out;
}

std::shared_ptr<Bundle> Bundle::FindLoaded(const std::string& name) {
    const auto it = LoadedTable().find(name);
    if (it == LoadedTable().end()) return nullptr;
    auto bundle = it->second.handle.lock();
    return bundle && !bundle->unloaded ? bundle : nullptr;
}

std::shared_ptr<BundleCreateRequest> Bundle::LoadFromFileAsync(std::string path, int priority) {
    detail::EnsureMainThreadHook();
    auto request = std::make_shared<BundleCreateRequest>();
    request->priority = priority;
    request->path = path;
    detail::SubmitLoadJob(priority, [request, path = std::move(path)] {
        std::shared_ptr<const detail::BundleData> data;
        std::string error;
        try {
            data = detail::BundleData::Load(path);
        } catch (const std::exception& e) {
            error = e.what();
        }
        detail::PostToMainThread([request, data = std::move(data), error = std::move(error)]() mutable {
            if (data) {
                if (const auto other = FindLoaded(data->index.name)) {
                    error = fmt::format(
                        "bundle file \"{}\": a bundle named \"{}\" is loaded already (from \"{}\")",
                        data->path, other->GetName(), other->GetPath());
                    data.reset();
                }
            }
            if (data) {
                request->bundle = std::shared_ptr<Bundle>(new Bundle(std::move(data)));
                LoadedTable().insert_or_assign(
                    request->bundle->GetName(),
                    LoadedEntry{request->bundle.get(), request->bundle, ++lastSerial});
            } else {
                request->error = std::move(error);
            }
            request->Complete();
        });
    });
    return request;
}

bool Bundle::Contains(std::string_view assetName) const {
    const auto& assets = data->index.assets;
    return std::any_of(assets.begin(), assets.end(),
                       [&](const BundleAssetEntry& a) { return a.name == assetName; });
}

std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    for (const auto& a : data->index.assets)
        if (seen.insert(a.name).second) names.push_back(a.name);
    return names;
}

std::vector<std::string> Bundle::GetAllScenePaths() const {
    std::vector<std::string> names;
    for (const auto& s : data->index.scenes) names.push_back(s.name);
    return names;
}

std::shared_ptr<AssetRequest> Bundle::LoadAssetAsync(std::string assetName, std::string_view typeName) {
    detail::EnsureMainThreadHook();
    auto request = std::make_shared<AssetRequest>();
    if (unloaded) {
        request->error = fmt::format("bundle \"{}\" is unloaded", GetName());
        detail::PostToMainThread([request] { request->Complete(); });
        return request;
    }

    // Which listed assets are wanted, in index order, and which of them still need decoding.
    const auto& assets = data->index.assets;
    std::vector<std::uint32_t> wanted;
    bool anyMissing = false;
    for (std::uint32_t i = 0; i < assets.size(); ++i) {
        const BundleAssetEntry& a = assets[i];
        if ((!assetName.empty() && a.name != assetName) || !TypeMatches(typeName, a.type)) continue;
        wanted.push_back(i);
        anyMissing = anyMissing || !loaded[i];
    }

    std::weak_ptr<Bundle> self = weak_from_this();
    if (!anyMissing) {
        detail::PostToMainThread([request, self, wanted = std::move(wanted)] {
            const auto bundle = self.lock();
            if (!bundle || bundle->unloaded)
                request->error = "the bundle was unloaded before its assets were loaded";
            else
                for (const std::uint32_t i : wanted) request->assets.push_back(bundle->loaded[i]);
            request->Complete();
        });
        return request;
    }

    // Join the batch no loader thread has taken up yet (checked and joined under one lock, so that
    // a thread taking it up meanwhile cannot miss what is added), or start one.
    const auto join = [&](detail::DecodeBatch& batch) {
        if (batch.inMissing.empty()) batch.inMissing.resize(loaded.size());
        for (const std::uint32_t i : wanted)
            if (!loaded[i] && !batch.inMissing[i]) {
                batch.inMissing[i] = true;
                batch.missing.push_back(i);
            }
        batch.items.push_back({request, std::move(wanted)});
    };
    if (queued) {
        std::lock_guard lock(queued->mutex);
        if (!queued->started) {
            join(*queued);
            return request;
        }
    }
    queued = std::make_shared<detail::DecodeBatch>();
    join(*queued);  // no loader thread has seen it yet

    auto finish = [self](const std::shared_ptr<detail::DecodeBatch>& batch, std::vector<Decoded> decoded) {
        auto bundle = self.lock();
        if (!bundle || bundle->unloaded) {
            for (auto& item : batch->items) {
                item.request->error = "the bundle was unloaded before its assets were loaded";
                item.request->Complete();
            }
            return;
        }
        for (Decoded& d : decoded) {
            if (!d.asset) continue;
            d.asset->bundleName = bundle->GetName();
            // Two loads of one asset may both have decoded it; the first to finish is the one kept.
            if (!bundle->loaded[d.position]) bundle->loaded[d.position] = std::move(d.asset);
        }
        for (auto& item : batch->items) {
            AssetRequest& r = *item.request;
            for (const std::uint32_t i : item.wanted) {
                if (const auto& asset = bundle->loaded[i]) {
                    r.assets.push_back(asset);
                    continue;
                }
                for (const Decoded& d : decoded)
                    if (d.position == i && !d.error.empty()) {
                        if (!r.error.empty()) r.error += "\n";
                        r.error += d.error;
                    }
            }
        }
        // Completed in the order they were asked for.
        for (auto& item : batch->items) item.request->Complete();
    };
    detail::SubmitLoadJob(request->priority, [data = data, batch = queued, finish = std::move(finish)] {
        std::vector<std::uint32_t> missing;
        {
            std::lock_guard lock(batch->mutex);
            batch->started = true;
            missing = batch->missing;
        }
        std::vector<Decoded> decoded;
        decoded.reserve(missing.size());
        std::unique_ptr<detail::ZipReader> zip;
        std::string openError;
        try {
            zip = data->Open();
        } catch (const std::exception& e) {
            openError = e.what();
        }
        for (const std::uint32_t position : missing) {
            Decoded d{position, nullptr, openError};
            if (zip) {
                try {
                    d.asset = DecodeAt(*data, *zip, position);
                } catch (const std::exception& e) {
                    d.error = e.what();
                }
            }
            decoded.push_back(std::move(d));
        }
        detail::PostToMainThread(
            [finish = std::move(finish), batch = std::move(batch), decoded = std::move(decoded)]() mutable {
                finish(batch, std::move(decoded));
            });
    });
    return request;
}

std::shared_ptr<Asset> Bundle::LoadAsset(std::string_view assetName, std::string_view typeName) {
    if (unloaded || !data) return nullptr;
    const auto& assets = data->index.assets;
    for (std::uint32_t i = 0; i < assets.size(); ++i) {
        const BundleAssetEntry& a = assets[i];
        if (a.name != assetName || !TypeMatches(typeName, a.type)) continue;
        if (loaded[i]) return loaded[i];
        const std::unique_ptr<detail::ZipReader> zip = data->Open();
        std::shared_ptr<Asset> asset = DecodeAt(*data, *zip, i);
        if (!asset) return nullptr;
        asset->bundleName = GetName();
        // An asynchronous load finishing later keeps this one (it only fills what is missing).
        loaded[i] = std::move(asset);
        return loaded[i];
    }
    return nullptr;
}

std::shared_ptr<Asset> Bundle::LoadAssetNow(std::string_view assetName, std::string_view typeName,
                                            std::string& error) {
    if (unloaded || !data) {
        error = fmt::format("bundle \"{}\" is unloaded", GetName());
        return nullptr;
    }
    try {
        if (std::shared_ptr<Asset> asset = LoadAsset(assetName, typeName)) return asset;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    error = fmt::format("bundle \"{}\" has no {} \"{}\"", GetName(), typeName, assetName);
    return nullptr;
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    if (unloaded) return;
    unloaded = true;
    queued.reset();
    Forget(*this);
    if (unloadAllLoadedObjects)
        for (auto& asset : loaded)
            if (asset) asset->Unload();
    std::vector<std::shared_ptr<Asset>>().swap(loaded);
}

}  // namespace engine
