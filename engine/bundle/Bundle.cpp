#include "engine/bundle/Bundle.h"

#include <algorithm>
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
    std::string name;
    std::string type;
    std::shared_ptr<Asset> asset;  // nullptr when decoding failed
    std::string error;
};

}  // namespace

Bundle::Bundle(std::shared_ptr<const detail::BundleData> bundleData)
    : data(std::move(bundleData)), name(data->index.name), path(data->path), index(data->index) {}

Bundle::~Bundle() {
    // A bundle dropped without Unload leaves the table too.
    Forget(*this);
}

const std::string& Bundle::GetName() const {
    return name;
}

const std::string& Bundle::GetPath() const {
    return path;
}

const BundleIndex& Bundle::GetIndex() const {
    return index;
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
                const auto it = LoadedTable().find(data->index.name);
                if (it != LoadedTable().end())
                    if (const auto other = it->second.handle.lock(); other && !other->unloaded) {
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
    return std::any_of(index.assets.begin(), index.assets.end(),
                       [&](const BundleAssetEntry& a) { return a.name == assetName; });
}

std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    for (const auto& a : index.assets)
        if (seen.insert(a.name).second) names.push_back(a.name);
    return names;
}

std::vector<std::string> Bundle::GetAllScenePaths() const {
    std::vector<std::string> names;
    for (const auto& s : index.scenes) names.push_back(s.name);
    return names;
}

std::shared_ptr<AssetRequest> Bundle::LoadAssetAsync(std::string assetName, std::string_view typeName) {
    detail::EnsureMainThreadHook();
    auto request = std::make_shared<AssetRequest>();
    if (unloaded) {
        request->error = fmt::format("bundle \"{}\" is unloaded", name);
        detail::PostToMainThread([request] { request->Complete(); });
        return request;
    }

    // Which listed assets are wanted, in index order, and which of them still need decoding.
    std::vector<BundleAssetEntry> wanted;
    std::vector<BundleAssetEntry> missing;
    for (const auto& a : index.assets) {
        if ((!assetName.empty() && a.name != assetName) || !TypeMatches(typeName, a.type)) continue;
        wanted.push_back(a);
        if (!loaded.contains({a.name, a.type})) missing.push_back(a);
    }

    std::weak_ptr<Bundle> self = weak_from_this();
    auto finish = [request, self, wanted](std::vector<Decoded> decoded) {
        auto bundle = self.lock();
        if (!bundle || bundle->unloaded) {
            request->error = fmt::format("the bundle was unloaded before its assets were loaded");
            request->Complete();
            return;
        }
        for (Decoded& d : decoded) {
            if (!d.asset) {
                if (!request->error.empty()) request->error += "\n";
                request->error += d.error;
                continue;
            }
            d.asset->bundleName = bundle->name;
            // Two loads of one asset may both have decoded it; the first to finish is the one kept.
            bundle->loaded.try_emplace({d.name, d.type}, std::move(d.asset));
        }
        for (const auto& a : wanted)
            if (const auto it = bundle->loaded.find({a.name, a.type}); it != bundle->loaded.end())
                request->assets.push_back(it->second);
        request->Complete();
    };

    if (missing.empty()) {
        detail::PostToMainThread([finish = std::move(finish)] { finish({}); });
        return request;
    }
    detail::SubmitLoadJob(
        request->priority, [data = data, missing = std::move(missing), finish = std::move(finish)] {
            std::vector<Decoded> decoded;
            std::unique_ptr<detail::ZipReader> zip;
            std::string openError;
            try {
                zip = data->Open();
            } catch (const std::exception& e) {
                openError = e.what();
            }
            for (const auto& a : missing) {
                Decoded d{a.name, a.type, nullptr, openError};
                if (zip) {
                    try {
                        const detail::Bytes bytes = zip->Read(a.entry);
                        const AssetSource source{a.name, data->index.name, a.entry, bytes,
                                                 [&zip](std::string_view entry) {
                                                     CheckRelativePath(entry, "entry");
                                                     return zip->Read(entry);
                                                 }};
                        d.asset = AssetDecoders::Decode(a.type, source);
                    } catch (const std::exception& e) {
                        d.error = e.what();
                    }
                }
                decoded.push_back(std::move(d));
            }
            detail::PostToMainThread([finish = std::move(finish), decoded = std::move(decoded)]() mutable {
                finish(std::move(decoded));
            });
        });
    return request;
}

std::shared_ptr<Asset> Bundle::LoadAsset(std::string_view assetName, std::string_view typeName) {
    if (unloaded || !data) return nullptr;
    for (const auto& a : index.assets) {
        if (a.name != assetName || !TypeMatches(typeName, a.type)) continue;
        if (const auto it = loaded.find({a.name, a.type}); it != loaded.end()) return it->second;
        const std::unique_ptr<detail::ZipReader> zip = data->Open();
        const detail::Bytes bytes = zip->Read(a.entry);
        const AssetSource source{a.name, index.name, a.entry, bytes, [&zip](std::string_view entry) {
                                     CheckRelativePath(entry, "entry");
                                     return zip->Read(entry);
                                 }};
        std::shared_ptr<Asset> asset = AssetDecoders::Decode(a.type, source);
        if (!asset) return nullptr;
        asset->bundleName = name;
        // An asynchronous load finishing later keeps this one (it only adds what is missing).
        return loaded.try_emplace({a.name, a.type}, std::move(asset)).first->second;
    }
    return nullptr;
}

std::shared_ptr<Asset> Bundle::LoadAssetNow(std::string_view assetName, std::string_view typeName,
                                            std::string& error) {
    if (unloaded || !data) {
        error = fmt::format("bundle \"{}\" is unloaded", name);
        return nullptr;
    }
    try {
        if (std::shared_ptr<Asset> asset = LoadAsset(assetName, typeName)) return asset;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    error = fmt::format("bundle \"{}\" has no {} \"{}\"", name, typeName, assetName);
    return nullptr;
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    if (unloaded) return;
    unloaded = true;
    data.reset();
    Forget(*this);
    if (unloadAllLoadedObjects)
        for (auto& [key, asset] : loaded) asset->Unload();
    loaded.clear();
}

}  // namespace engine
