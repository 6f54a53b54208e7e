#pragma once
// The asset kinds a bundle can hold: type name (the "type" of a bundle.json asset) -> decoder.
// Extensible: later content kinds register their decoder before bundles holding them are loaded.
// Decoders run on loader threads: they must be thread-safe and touch nothing but their input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource {
    std::string_view name;        // the asset's name
    std::string_view bundleName;  // the bundle it is read from
    std::string_view entry;       // its ZIP entry
    const std::vector<std::uint8_t>& bytes;
    // Another entry of the same bundle (a sprite atlas's texture); throws when it is missing or the
    // name is not a checked path.
    std::function<std::vector<std::uint8_t>(std::string_view entry)> readEntry;

    // "<bundle>/<entry>": how messages and documents name the source.
    std::string Label() const;
};

// Makes the asset or throws std::runtime_error saying why the bytes are not that kind of asset.
using AssetDecoder = std::function<std::shared_ptr<Asset>(const AssetSource&)>;

class AssetDecoders {
public:
    // Built-in: RawData, Texture, SpriteAtlas, Material, Mesh, AudioClip, Template, BundleManifest;
    // the shell's world registration adds BTNodeAsset.
    // Throws std::invalid_argument for an empty or already registered type name.
    static void Register(std::string typeName, AssetDecoder decoder);
    static bool Unregister(std::string_view typeName);
    static bool IsKnown(std::string_view typeName);
    static std::vector<std::string> GetTypeNames();  // sorted
    // Throws std::runtime_error for an unknown type and whatever the decoder throws.
    static std::shared_ptr<Asset> Decode(std::string_view typeName, const AssetSource& source);
};

}  // namespace engine
