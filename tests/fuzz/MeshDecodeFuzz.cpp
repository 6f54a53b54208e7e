// The glTF mesh decoder on raw bytes: a .glb when the input starts with "glTF", else a .gltf text,
// whose external buffer "buf.bin" is the input's own bytes (so accessors read whatever is there).
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/Mesh.h"
#include "engine/core/RelativePath.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const engine::AssetSource source{"Mesh", "fuzz", "mesh.gltf", bytes, [&](std::string_view entry) {
                                         engine::CheckRelativePath(entry, "entry");
                                         if (entry != "buf.bin") throw std::runtime_error("no such entry");
                                         return bytes;
                                     }};
    try {
        const auto mesh =
            std::dynamic_pointer_cast<engine::Mesh>(engine::AssetDecoders::Decode("Mesh", source));
        ORN_FUZZ_CHECK(mesh != nullptr);
        // What the decoder hands out must be safe to draw and to collide with.
        for (const engine::MeshPart& part : mesh->GetParts()) {
            ORN_FUZZ_CHECK(part.indices.size() % 3 == 0);
            for (std::uint32_t i : part.indices) ORN_FUZZ_CHECK(i < mesh->GetPositions().size());
        }
        ORN_FUZZ_CHECK(mesh->GetPositions().size() <= engine::Mesh::kMaxVertices);
    } catch (const std::exception&) {
    }
    return 0;
}
