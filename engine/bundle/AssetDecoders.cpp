/*
 * Maps asset type names to the functions that build assets from bundle content. One table serves
 * the whole process: look-ups share its mutex, while registering and unregistering take it alone.
 * Decode copies the function out under the lock, runs it unlocked and then checks what it made.
 */
#include "engine/bundle/AssetDecoders.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AudioClip.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/Mesh.h"
#include "engine/bundle/RawData.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"

namespace engine {
namespace {

struct Table {
    // No lock is needed here, since the constructor runs inside the one-time initialisation of the
    // static in GetTable.
    Table() {
        decoders.emplace(std::string(RawData::kTypeName), &RawData::Decode);
        decoders.emplace(std::string(Texture::kTypeName), &Texture::Decode);
        decoders.emplace(std::string(SpriteAtlas::kTypeName), &SpriteAtlas::Decode);
        decoders.emplace(std::string(Material::kTypeName), &Material::Decode);
        decoders.emplace(std::string(Mesh::kTypeName), &Mesh::Decode);
        decoders.emplace(std::string(AudioClip::kTypeName), &AudioClip::Decode);
        decoders.emplace(std::string(Template::kTypeName), &Template::Decode);
        decoders.emplace(std::string(BundleManifest::kTypeName), &BundleManifest::Decode);
    }
    std::shared_mutex mutex;
    // The transparent comparison allows look-ups by string_view, and the sorted keys give
    // GetTypeNames its order.
    std::map<std::string, AssetDecoder, std::less<>> decoders;
};

// The table is built on the first call, exactly once even when threads race for it.
Table& GetTable() {
    static Table table;
    return table;
}

}  // namespace

std::string AssetSource::Label() const {
    return fmt::format("{}/{}", bundleName, entry);
}

void AssetDecoders::Register(std::string typeName, AssetDecoder decoder) {
    if (typeName.empty() || !decoder)
        throw std::invalid_argument("an asset decoder needs a type name and a function");
    if (typeName == Asset::kTypeName)
        throw std::invalid_argument("\"Asset\" stands for any type and cannot be registered");
    Table& t = GetTable();
    std::unique_lock lock(t.mutex);
    // emplace keeps an existing entry, so the first registration stands. The name is copied
    // because the message below still uses it.
    if (!t.decoders.emplace(typeName, std::move(decoder)).second)
        throw std::invalid_argument(fmt::format("asset type \"{}\" is already registered", typeName));
}

// Built-in types can be removed too. A Decode that already has its copy of the function still
// finishes.
bool AssetDecoders::Unregister(std::string_view typeName) {
    Table& t = GetTable();
    std::unique_lock lock(t.mutex);
    const auto it = t.decoders.find(typeName);
    if (it == t.decoders.end()) return false;
    t.decoders.erase(it);
    return true;
}

bool AssetDecoders::IsKnown(std::string_view typeName) {
    Table& t = GetTable();
    std::shared_lock lock(t.mutex);
    return t.decoders.find(typeName) != t.decoders.end();
}

std::vector<std::string> AssetDecoders::GetTypeNames() {
    Table& t = GetTable();
    std::shared_lock lock(t.mutex);
    std::vector<std::string> names;
    for (const auto& [name, unused] : t.decoders) names.push_back(name);
    return names;
}

std::shared_ptr<Asset> AssetDecoders::Decode(std::string_view typeName, const AssetSource& source) {
    // Copied so that the lock is released before decoding; otherwise a slow decoder would hold up
    // Register, and one that calls Register itself would deadlock.
    AssetDecoder decoder;
    {
        Table& t = GetTable();
        std::shared_lock lock(t.mutex);
        const auto it = t.decoders.find(typeName);
        if (it == t.decoders.end())
            throw std::runtime_error(
                fmt::format("{}: no decoder for asset type \"{}\"", source.Label(), typeName));
        decoder = it->second;
    }
    std::shared_ptr<Asset> asset = decoder(source);
    if (!asset)
        throw std::runtime_error(fmt::format("{}: the {} decoder made nothing", source.Label(), typeName));
    // The names must match exactly: a decoder registered as "Mesh" that returns another type is
    // refused here.
    if (asset->GetTypeName() != typeName)
        throw std::runtime_error(
            fmt::format("{}: the {} decoder made a {}", source.Label(), typeName, asset->GetTypeName()));
    return asset;
}

}  // namespace engine
