#pragma once
// Resource bundle files and asynchronous loads from them.
//
// A bundle file is a ZIP archive with an index entry "bundle.json" (BundleIndex.h). Loading reads
// the file's directory and checks its index on a loader thread; decoding an asset happens there
// too. A loaded bundle keeps its index, not the file's bytes: asset and scene loads read their
// entries from the file again, so the file must stay in place while the bundle is loaded (a file
// replaced, changed or removed meanwhile makes those loads fail, saying so). Every completion is
// raised on the main thread, in the frame loop's Early phase, so results are only ever observed
// there. Main thread only, unless a comment says otherwise.
//
// Ownership: a request is shared by its starter and the loader until it completes; dropping the
// starter's reference at any time is safe. A bundle is shared by whoever loaded it; while loaded it
// is also listed for scene loads. Assets are owned by their bundle and handed out shared.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/bundle/BundleIndex.h"
#include "engine/core/AsyncOperation.h"

namespace engine {

class Bundle;

namespace detail {
struct BundleData;
struct DecodeBatch;
}  // namespace detail

class BundleCreateRequest : public AsyncOperation {
public:
    // nullptr until done, and when the file is missing, unreadable, not a valid bundle, or a bundle
    // of the same name is loaded already.
    std::shared_ptr<Bundle> GetBundle() const { return bundle; }
    // Why there is no bundle; empty on success.
    const std::string& GetError() const { return error; }
    const std::string& GetPath() const { return path; }

private:
    friend class Bundle;
    std::shared_ptr<Bundle> bundle;
    std::string error;
    std::string path;
};

class AssetRequest : public AsyncOperation {
public:
    // The first asset found, nullptr when the bundle holds none of that name and type.
    std::shared_ptr<Asset> GetAsset() const { return assets.empty() ? nullptr : assets.front(); }
    // Every asset found, in index order (one for a load by name).
    const std::vector<std::shared_ptr<Asset>>& GetAllAssets() const { return assets; }
    // Why an asset that the index lists could not be decoded, or why the bundle could not be read
    // (unloaded meanwhile). Empty when merely nothing matched.
    const std::string& GetError() const { return error; }

private:
    friend class Bundle;
    std::vector<std::shared_ptr<Asset>> assets;
    std::string error;
};

class Bundle : public std::enable_shared_from_this<Bundle> {
public:
    // Starts loading a bundle file; higher priorities are read first. The request completes in a
    // later frame (never inside this call).
    static std::shared_ptr<BundleCreateRequest> LoadFromFileAsync(std::string path, int priority = 0);
    // Loaded bundles in load order, unloaded ones excluded.
    static std::vector<std::shared_ptr<Bundle>> GetAllLoadedBundles();
    // The loaded bundle of that name, or nullptr.
    static std::shared_ptr<Bundle> FindLoaded(const std::string& name);

    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& GetName() const;
    const std::string& GetPath() const;
    const BundleIndex& GetIndex() const;
    // Whether an asset of that name (any type) is listed.
    bool Contains(std::string_view assetName) const;
    std::vector<std::string> GetAllAssetNames() const;  // index order, each name once
    std::vector<std::string> GetAllScenePaths() const;  // the scene names, index order

    // Loads the asset of that name and type; an empty name loads every asset of the type, and the
    // type "Asset" (Asset::kTypeName) or an empty type matches every type. Assets already loaded
    // are handed out again, not decoded twice. Completes in a later frame; on an unloaded bundle it
    // completes with nothing and an error.
    std::shared_ptr<AssetRequest> LoadAssetAsync(std::string name, std::string_view typeName);
    // The same for one asset, decoded now on the calling (main) thread when it is not loaded yet:
    // for a widget that needs an asset of a bundle that is already loaded while it is being
    // created. nullptr when the bundle holds no such asset or is unloaded; a listed asset that
    // cannot be decoded throws std::runtime_error saying why.
    std::shared_ptr<Asset> LoadAsset(std::string_view name, std::string_view typeName);
    // LoadAsset for documents that name assets of bundles already loaded: never throws; nullptr
    // with `error` set when nothing of that name and type is listed or it does not decode.
    std::shared_ptr<Asset> LoadAssetNow(std::string_view name, std::string_view typeName, std::string& error);

    // Leaves the list of loaded bundles; loads in flight complete with
    // nothing. With unloadAllLoadedObjects every asset loaded from it is marked destroyed and its
    // data freed; without, the assets stay usable for whoever holds them. Later calls do nothing.
    void Unload(bool unloadAllLoadedObjects);
    bool IsUnloaded() const { return unloaded; }

    // For scene loads: the bytes of a listed scene's entry are read through this, off the main
    // thread. nullptr once unloaded.
    std::shared_ptr<const detail::BundleData> GetData() const { return unloaded ? nullptr : data; }

private:
    explicit Bundle(std::shared_ptr<const detail::BundleData> data);
    // The decoded asset of each index entry, by its position in the index; nullptr until loaded.
    std::shared_ptr<Asset> DecodeNow(std::size_t position);

    // Kept after Unload (it holds no bytes) so that names stay answerable.
    std::shared_ptr<const detail::BundleData> data;
    // The one decoded asset handed out for each index entry (names and types are unique pairs).
    std::vector<std::shared_ptr<Asset>> loaded;
    // Asset loads asked for while no loader thread has taken up this bundle's last batch join it,
    // so that a frame's loads from one bundle open its file once.
    std::shared_ptr<detail::DecodeBatch> queued;
    bool unloaded = false;
};

}  // namespace engine
