// glTF meshes as bundle assets: the three ways of storing the buffer read back the same triangles,
// and files that lie about their sizes or break the format are refused with the source named.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/Mesh.h"
#include "tests/engine/bundle/BundleTestSupport.h"
#include "tests/support/engine/GltfFixture.h"

namespace engine {
namespace {

using Entries = std::map<std::string, std::vector<std::uint8_t>>;

// Runs one glTF file through the same Decode entry point bundles use, as asset Rock of bundle
// meshes/rock. Other bundle entries are answered from the map, and a name that isn't there throws,
// so a test decides exactly which side files exist. The callback holds the map by reference, so
// the source must not be used after this call.
std::shared_ptr<Mesh> DecodeMesh(const std::vector<std::uint8_t>& bytes, const Entries& others = {},
                                 std::string entry = "m/Rock.gltf") {
    const AssetSource source{"Rock", "meshes/rock", entry, bytes, [&](std::string_view name) {
                                 const auto it = others.find(std::string(name));
                                 if (it == others.end())
                                     throw std::runtime_error("no entry " + std::string(name));
                                 return it->second;
                             }};
    // The cast gives null if the decoder produced some other kind of asset, which is why callers
    // check the pointer before reading the mesh.
    return std::dynamic_pointer_cast<Mesh>(AssetDecoders::Decode("Mesh", source));
}

// Turns a refusal into its message so that bad files can be compared by text. The entry name stays
// at DecodeMesh's default, which is why even the binary files in the table below are reported as
// m/Rock.gltf.
std::string DecodeError(const std::vector<std::uint8_t>& bytes, const Entries& others = {}) {
    try {
        DecodeMesh(bytes, others);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(MeshTest, EmbeddedSeparateAndBinaryBuffersReadTheSameTriangles) {
    const test::GltfMesh cube = test::CubeMesh(2.0f);
    const auto embedded = DecodeMesh(test::Bytes(test::GltfEmbedded(cube)));
    // The URI in the JSON is just Rock.bin, but the entry is m/Rock.bin: buffer names are resolved
    // against the folder of the glTF entry.
    const auto separate =
        DecodeMesh(test::Bytes(test::GltfJson(cube, "Rock.bin")), {{"m/Rock.bin", test::GltfBuffer(cube)}});
    const auto binary = DecodeMesh(test::Glb(cube), {}, "Rock.glb");
    for (const auto& mesh : {embedded, separate, binary}) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetName(), "Rock");
        ASSERT_EQ(mesh->GetPositions().size(), 8u);
        ASSERT_EQ(mesh->GetParts().size(), 1u);
        EXPECT_EQ(mesh->GetParts()[0].materialName, "Stone");
        EXPECT_EQ(mesh->GetTriangleCount(), 12u);
        // The cube's 12 triangles give 36 indices. They are widened to 32 bits before comparing,
        // because the mesh holds them that way whatever width the file used.
        EXPECT_EQ(mesh->GetParts()[0].indices,
                  std::vector<std::uint32_t>(cube.indices.begin(), cube.indices.end()));
        EXPECT_EQ(mesh->GetBoundsMin(), glm::vec3(-1.0f));
        EXPECT_EQ(mesh->GetBoundsMax(), glm::vec3(1.0f));
    }
}

// The scale turns x from -1..1 into 1..-1 and the translation then moves it to 9..11, so the
// bounds also show that scaling is applied before translation. A mirror turns triangles inside
// out, and swapping two corners of each keeps them facing outwards.
TEST(MeshTest, NodeTransformsAreAppliedAndMirrorsKeepTheirWinding) {
    const test::GltfMesh cube = test::CubeMesh(2.0f);
    std::string json = test::GltfEmbedded(cube);
    const std::string node = R"("nodes": [{"mesh": 0}])";
    // If the fixture ever writes this node differently, find returns npos and replace throws
    // std::out_of_range, so the test fails instead of passing on an unedited file.
    json.replace(json.find(node), node.size(),
                 R"("nodes": [{"mesh": 0, "translation": [10, 0, 0], "scale": [-1, 1, 1]}])");
    const auto mesh = DecodeMesh(test::Bytes(json));
    EXPECT_EQ(mesh->GetBoundsMin(), glm::vec3(9, -1, -1));
    EXPECT_EQ(mesh->GetBoundsMax(), glm::vec3(11, 1, 1));
    // Triangle 0 is (0, 2, 1) in the file; mirrored, its last two corners swap.
    const auto& i = mesh->GetParts()[0].indices;
    EXPECT_EQ((std::vector<std::uint32_t>{i[0], i[1], i[2]}), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(MeshTest, FilesThatLieOrBreakTheFormatAreRefusedNamingTheSource) {
    const test::GltfMesh cube = test::CubeMesh();
    const auto buffer = test::GltfBuffer(cube);
    const std::string uri = "data:application/octet-stream;base64," + test::Base64(buffer);
    // Takes the JSON by value, so each case edits its own copy of the good file and differs from
    // it in one place. A text that isn't found makes replace throw.
    auto withCube = [&](std::string json, const std::string& from, const std::string& to) {
        json.replace(json.find(from), from.size(), to);
        return test::Bytes(json);
    };
    const std::string good = test::GltfEmbedded(cube);
    std::vector<std::uint8_t> shortGlb = test::Glb(cube);
    // The lengths stored in the file still describe the full size, so they now promise 40 bytes
    // more than there are.
    shortGlb.resize(shortGlb.size() - 40);
    std::vector<std::uint8_t> hugeGlb = test::Glb(cube);
    // The length is little-endian, so these four bytes read 0x7fffffff, far more than the file
    // holds.
    hugeGlb[8] = 0xff, hugeGlb[9] = 0xff, hugeGlb[10] = 0xff, hugeGlb[11] = 0x7f;  // total length
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string fragment;
    };
    // The numbers in the messages come from the cube: 8 positions of 12 bytes fill 96 bytes and 36
    // indices of 2 bytes fill 72. Claiming 9 positions needs 108 bytes, claiming 40 indices needs
    // 80, and a view of 720 bytes starting at 96 ends at 816. The node that lists itself as its
    // child would recurse for ever without a depth limit.
    const std::vector<Case> cases = {
        {std::vector<std::uint8_t>(), "the file is empty"},
        {test::Bytes("not json"), "meshes/rock/m/Rock.gltf: glTF:"},
        {test::Bytes(test::GltfJson(cube, uri, 9)),
         "POSITION accessor 0 needs 108 bytes of buffer view 0, which has 96"},
        {test::Bytes(test::GltfJson(cube, uri, 4000000000)), "more than"},
        {test::Bytes(test::GltfJson(cube, uri, -1, 40)),
         "index accessor 1 needs 80 bytes of buffer view 1, which has 72"},
        {withCube(good, R"("byteOffset": 96, "byteLength": 72)", R"("byteOffset": 96, "byteLength": 720)"),
         "buffer view 1 ends at byte 816"},
        {withCube(good, R"("indices": 1)", R"("indices": 7)"), "accessor"},
        {withCube(good, R"("nodes": [{"mesh": 0}])", R"("nodes": [{"mesh": 0, "children": [0]}])"),
         "nested deeper"},
        {withCube(good, R"("nodes": [{"mesh": 0}])", R"("nodes": [{"mesh": 3}])"), "mesh 3 does not exist"},
        {withCube(good, R"("indices": 1)", R"("indices": 1, "mode": 1)"), "not triangles"},
        {withCube(good, R"("attributes": {"POSITION": 0})", R"("attributes": {"NORMAL": 0})"),
         "without POSITION"},
        {test::Bytes(test::GltfJson(cube, "Missing.bin")), "Missing.bin"},
        {test::Bytes(test::GltfJson(cube, "../escape.bin")), "\"..\""},
        {shortGlb, "meshes/rock/m/Rock.gltf: glTF:"},
        {hugeGlb, "meshes/rock/m/Rock.gltf: glTF:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        const std::string error = DecodeError(c.bytes);
        // The prefix must be there even when the cause lies elsewhere, as with Missing.bin, where
        // the entry callback throws its own text: that text has to come out wrapped in the
        // source's name.
        EXPECT_TRUE(error.starts_with("meshes/rock/m/Rock.gltf: glTF: ")) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    // An index past the vertices is caught after reading.
    test::GltfMesh bad = cube;
    // Vertices are numbered 0 to 7, so 8 is the smallest wrong index. Counts and byte sizes still
    // fit, so only looking at the index values themselves can find it.
    bad.indices[5] = 8;
    EXPECT_NE(DecodeError(test::Bytes(test::GltfEmbedded(bad))).find("index 8 for 8 vertices"),
              std::string::npos);
}

}  // namespace
}  // namespace engine
