// Each asset decoder on raw entry bytes, without the archive around them (inside an archive the
// CRC check stops almost every mutation before a decoder sees it). The first byte picks the
// decoder; other entries of the "bundle" hold one small valid PNG, so sprite atlases get as far as
// checking their rectangles against a real texture.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bundle/AssetDecoders.h"
#include "engine/core/RelativePath.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A 4x2 RGBA PNG.
const std::vector<std::uint8_t>& SmallPng() {
    static const std::vector<std::uint8_t> png = {
#include "tests/fuzz/SmallPng.inc"
    };
    return png;
}

constexpr std::array<const char*, 6> kTypes = {"RawData",  "Texture",  "SpriteAtlas",
                                               "Material", "Template", "BundleManifest"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    OrnFuzz::RegisterFuzzComponents();
    const std::string type = kTypes[data[0] % kTypes.size()];
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const engine::AssetSource source{"asset", "fuzz", "asset.bin", bytes, [](std::string_view entry) {
                                         engine::CheckRelativePath(entry, "entry");
                                         if (!entry.ends_with(".png"))
                                             throw std::runtime_error("no such entry");
                                         return SmallPng();
                                     }};
    try {
        const auto asset = engine::AssetDecoders::Decode(type, source);
        ORN_FUZZ_CHECK(asset != nullptr);
        ORN_FUZZ_CHECK(asset->GetTypeName() == type);
    } catch (const std::exception&) {  // the loader reports any of them as the request's error
    }
    return 0;
}
