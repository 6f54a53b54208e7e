// Bundle indexes and JSON assets with a number beyond double's range ("1e400" is valid JSON
// syntax): refused with the reader's own error, like any other malformed index or asset, instead
// of escaping as the JSON library's exception.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/BundleIndex.h"

namespace engine {
namespace {

TEST(JsonNumberRangeTest, BundleIndexRefusesAnOutOfRangeNumber) {
    for (const char* text : {"1e400", R"({"name":"a","assets":[],"extra":-1e400})"}) {
        SCOPED_TRACE(text);
        try {
            BundleIndex::Parse(text);
            ADD_FAILURE() << "parsed";
        } catch (const BundleIndexError& e) {
            EXPECT_NE(std::string(e.what()).find("bundle.json: invalid JSON"), std::string::npos) << e.what();
        }
    }
}

TEST(JsonNumberRangeTest, JsonAssetsRefuseAnOutOfRangeNumber) {
    const struct {
        const char* type;
        const char* json;
    } cases[] = {
        {"Material", R"({"shader":"s","floats":{"a":1e999}})"},
        {"SpriteAtlas", R"({"texture":"t.png","sprites":[{"name":"A","rect":[0,0,1e999,1]}]})"},
        {"BundleManifest", R"({"bundles":{"a":[1e999]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string text = c.json;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const AssetSource source{"asset", "bundle", "asset.json", bytes,
                                 [](std::string_view) -> std::vector<std::uint8_t> {
                                     throw std::runtime_error("no other entries");
                                 }};
        try {
            AssetDecoders::Decode(c.type, source);
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("bundle/asset.json: invalid JSON"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
