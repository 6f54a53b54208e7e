// Hostile shapes of otherwise valid JSON, which arrives in downloaded bundles: nesting deep enough
// to exhaust the stack, and numbers beyond double's range. Each must be refused with the reader's
// own error, never crash or escape as the JSON library's exception.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/app/DeviceProfile.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/JsonMapper.h"
#include "engine/serialize/ObjectDocument.h"

namespace engine {
namespace {

std::string NestedTemplate(std::size_t depth) {
    std::string text;
    for (std::size_t i = 1; i < depth; ++i) text += R"({"name":"n","children":[)";
    text += R"({"name":"leaf"})";
    for (std::size_t i = 1; i < depth; ++i) text += "]}";
    return text;
}

TEST(DocumentLimitsTest, NestingUpToTheLimitParsesAndDeeperIsRefused) {
    const auto deepest = ObjectDocument::Parse(NestedTemplate(kMaxObjectDepth), "deep");
    EXPECT_EQ(deepest->GetObjectCount(), kMaxObjectDepth);

    for (const std::size_t depth : {kMaxObjectDepth + 1, std::size_t{100000}}) {
        SCOPED_TRACE(depth);
        try {
            ObjectDocument::Parse(NestedTemplate(depth), "deep");
            ADD_FAILURE() << "parsed";
        } catch (const DocumentError& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos)
                << e.what();
        }
    }
    // A scene's roots are level 1 as a template's root is.
    const std::string scene = R"({"objects":[)" + NestedTemplate(kMaxObjectDepth + 1) + "]}";
    EXPECT_THROW(ObjectDocument::Parse(scene, "deep scene"), DocumentError);
}

struct Probe : Component {};

struct Sample {
    double value = 0;
    std::optional<int> count;
};
ORN_JSON_RECORD(Sample, value, count)

TEST(DocumentLimitsTest, NumbersBeyondDoubleRangeAreTheReadersOwnError) {
    if (!ComponentRegistry::IsRegistered("DocumentLimitsProbe"))
        ComponentRegistry::Register<Probe>("DocumentLimitsProbe",
                                           [](Probe&, const FieldReader& r) { (void)r.GetFloat("x", 0); });
    for (const char* number : {"1e400", "-1e400", "1e999999"}) {
        SCOPED_TRACE(number);
        const std::string n = number;
        EXPECT_THROW(ObjectDocument::Parse(R"({"name":"a","layer":)" + n + "}", "doc"), DocumentError);
        EXPECT_THROW(ReadJson<Sample>(R"({"value":)" + n + "}"), JsonError);
        EXPECT_THROW(ReadJson<std::optional<Sample>>(n), JsonError);
        EXPECT_THROW(ComponentRegistry::Validate("DocumentLimitsProbe", R"({"x":)" + n + "}"), DocumentError);
        EXPECT_THROW(DeviceProfile::FromJson(R"({"memoryMB":)" + n + "}"), std::runtime_error);
    }
}

}  // namespace
}  // namespace engine
