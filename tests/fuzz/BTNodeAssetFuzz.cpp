// The behaviour-tree asset decoder on raw bytes.
#include <stdexcept>
#include <vector>

#include "engine/bundle/AssetDecoders.h"
#include "shell/world/BTNodeValue.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Decode finds decoders by type name, so the type is registered before it; this runs again for
    // each input.
    BTNodeAsset::RegisterAssetType();
    const std::vector<std::uint8_t> bytes(data, data + size);
    const engine::AssetSource source{
        "Tree", "fuzz", "tree.bt.json", bytes,
        [](std::string_view) -> std::vector<std::uint8_t> { throw std::runtime_error("no such entry"); }};
    try {
        // Malformed input may end in an exception, but a decoder that returns normally has to
        // deliver an asset.
        ORN_FUZZ_CHECK(engine::AssetDecoders::Decode("BTNodeAsset", source) != nullptr);
    } catch (const std::exception&) {
    }
    return 0;
}
