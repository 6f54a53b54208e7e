// The JSON asset kinds and textures refuse what their formats do not allow, naming the source and
// the place; decoders are called directly, as a loader thread calls them.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Texture.h"
#include "tests/engine/bundle/BundleTestSupport.h"

namespace engine {
namespace {

// Decodes `text` as an asset of the type from bundle "b", entry "e"; the atlas's image is a 4x2
// PNG under "atlas.png". Returns the error text, or "" when it decoded.
std::string DecodeError(std::string_view type, std::string_view text) {
    // The source's callback captures the PNG by reference, so both buffers are locals that live
    // until Decode has returned.
    const std::vector<std::uint8_t> bytes = test::Bytes(text);
    const std::vector<std::uint8_t> png = test::MakePng(4, 2);
    // The callback is how a decoder reaches other entries of its bundle. Its exception for an
    // unknown entry has to surface in the decode error, which the "missing.png" case below checks.
    const AssetSource source{"A", "b", "e", bytes, [&](std::string_view entry) {
                                 if (entry != "atlas.png")
                                     throw std::runtime_error("no entry " + std::string(entry));
                                 return png;
                             }};
    try {
        AssetDecoders::Decode(type, source);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

struct Rejection {
    std::string text;
    std::string fragment;
};

// Each error must start with the source, "b/e: ", and contain the expected fragment. A document
// that decodes by mistake yields an empty string, which fails both checks, so wrongly accepted
// input is reported too.
void ExpectRejected(std::string_view type, const std::vector<Rejection>& cases) {
    for (const Rejection& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = DecodeError(type, c.text);
        EXPECT_TRUE(error.starts_with("b/e: ")) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST(AssetDecoderTest, SpriteAtlasRefusesMalformedFiles) {
    const std::string good = R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}]})";
    // The valid document must decode first. Otherwise the rejections below could all come from
    // something unrelated to the defect each case adds.
    ASSERT_EQ(DecodeError(SpriteAtlas::kTypeName, good), "");
    // The rectangle cases are measured against the 4x2 image. [3, 0, 2, 1] ends at 3 + 2 = 5, past
    // the width of 4. With x = 2147483647, adding the width of 2 exceeds a signed 32-bit integer,
    // so the bounds check must hold without a wrapped sum slipping through. A width of 0 is
    // refused as well, and so is a second sprite of the same name even though its rectangle
    // differs.
    ExpectRejected(
        SpriteAtlas::kTypeName,
        {
            {"{", "invalid JSON"},
            {"[]", "expected an object, found an array"},
            {R"({"sprites": []})", "needs {\"texture\""},
            {R"({"texture": 3})", "texture: expected a string, found an integer"},
            {R"({"texture": "missing.png"})", "no entry missing.png"},
            {R"({"texture": "atlas.png", "sprite": []})", "unknown key \"sprite\""},
            {R"({"texture": "atlas.png", "sprites": {}})", "sprites: expected an array"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a"}]})", "sprites[0] needs"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [0, 0, 2]}]})",
             "sprites[0].rect: expected an array of 4 values, found 3"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [0, 0, 1.5, 2]}]})",
             "sprites[0].rect[2]: expected a signed 32-bit integer"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [0, 0, 2, 2], "pivot": 1}]})",
             "sprites[0]: unknown key \"pivot\""},
            {R"({"texture": "atlas.png", "sprites": [{"name": "", "rect": [0, 0, 1, 1]}]})",
             "the name is empty"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1]},
                                                                {"name": "a", "rect": [1, 0, 1, 1]}]})",
             "listed twice"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [3, 0, 2, 1]}]})",
             "does not lie inside the 4x2 texture"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [2147483647, 0, 2, 1]}]})",
             "does not lie inside"},
            {R"({"texture": "atlas.png", "sprites": [{"name": "a", "rect": [0, 0, 0, 1]}]})",
             "does not lie inside"},
        });
}

TEST(AssetDecoderTest, MaterialRefusesMalformedFiles) {
    const std::string good =
        R"({"shader": "S", "floats": {"_A": 0.5}, "vectors": {"_C": [1, 2, 3, 4]}, "textures": {"_T": "Tex"}})";
    // The accepted document fills every optional section once, so each rejection below differs
    // from it in a single respect.
    ASSERT_EQ(DecodeError(Material::kTypeName, good), "");
    // Errors carry the path down to the value, including the array index, as in "vectors._C[3]".
    // 1e300 is a valid JSON number but lies far above the largest float, about 3.4e38, so it must
    // be refused instead of becoming infinity. An empty texture name is refused here, while the
    // material is decoded, not when the texture is looked up.
    ExpectRejected(
        Material::kTypeName,
        {
            {"", "invalid JSON"},
            {R"({"floats": {}})", "needs a \"shader\" string"},
            {R"({"shader": ["S"]})", "shader: expected a string, found an array"},
            {R"({"shader": "S", "colors": {}})", "unknown key \"colors\""},
            {R"({"shader": "S", "floats": []})", "floats: expected an object"},
            {R"({"shader": "S", "floats": {"_A": "half"}})", "floats._A: expected a number"},
            {R"({"shader": "S", "floats": {"_A": 1e300}})", "floats._A: value out of range"},
            {R"({"shader": "S", "vectors": {"_C": [1, 2, 3]}})",
             "vectors._C: expected an array of 4 values, found 3"},
            {R"({"shader": "S", "vectors": {"_C": [1, 2, 3, true]}})", "vectors._C[3]: expected a number"},
            {R"({"shader": "S", "textures": {"_T": ""}})", "texture \"_T\" must name a texture asset"},
            {R"({"shader": "S", "textures": {"_T": 1}})", "textures._T: expected a string"},
        });
}

// The manifest maps each bundle name to the names it depends on. A dependency must itself be a key
// of the map, which is why the accepted document lists "b" with an empty array, and a bundle may
// not name itself. Bundle names obey path rules too, so "../a" is refused.
TEST(AssetDecoderTest, BundleManifestRefusesMalformedFiles) {
    ASSERT_EQ(DecodeError(BundleManifest::kTypeName, R"({"bundles": {"a": ["b"], "b": []}})"), "");
    ExpectRejected(BundleManifest::kTypeName,
                   {
                       {"{}", "needs {\"bundles\""},
                       {R"({"bundles": {}, "version": 2})", "unknown key \"version\""},
                       {R"({"bundles": {"a": "b"}})", "bundles.a: expected an array"},
                       {R"({"bundles": {"a": [1]}})", "bundles.a[0]: expected a string"},
                       {R"({"bundles": {"a": ["a"]}})", "depends on itself"},
                       {R"({"bundles": {"a": ["z"]}})", "which the manifest does not list"},
                       {R"({"bundles": {"../a": []}})", "\"..\" part"},
                   });
}

TEST(AssetDecoderTest, TexturesBeyondTheSizeLimitAreRefusedForTheirSize) {
    // Huge sides in an otherwise valid header: the size is the reason, whatever the decoder library
    // thinks of the image.
    for (const auto& [width, height] :
         {std::pair{20000u, 20000u}, std::pair{16385u, 1u}, std::pair{1u, 0u}}) {
        // A PNG has an 8-byte signature, then a 4-byte chunk length and the 4-byte type IHDR, so
        // the width starts at byte 16 and the height at byte 20, both big-endian. 20000 is 0x4E20
        // and is written as 00 00 4E 20. The header checksum is left as it was, so the size must
        // be judged before the library gets to object to it.
        std::vector<std::uint8_t> png = test::MakePng(1, 1);
        for (const auto& [at, value] : {std::pair{16u, width}, std::pair{20u, height}})
            for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        try {
            Texture::FromPng("Huge", png);
            ADD_FAILURE() << width << "x" << height << " was accepted";
        } catch (const std::runtime_error& e) {
            // The whole message is compared, so a refusal for any other reason fails here. 16385
            // is one above the upper limit and a height of 0 is one below the lower.
            EXPECT_EQ(std::string(e.what()), "texture \"Huge\": " + std::to_string(width) + "x" +
                                                 std::to_string(height) +
                                                 " is outside 1..16384 pixels per side");
        }
    }
    EXPECT_EQ(Texture::FromPng("Max", test::MakePng(3, 2))->GetWidth(), 3);
}

}  // namespace
}  // namespace engine
