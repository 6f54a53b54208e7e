#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "shell/world/LayerSetting.h"
#include "shell/world/MathfUtils.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::SceneObject;
using Orn::MathfUtils;

TEST(MathfUtilsTest, RaySphereIgnoreYInTheHorizontalPlane) {
    struct Case {
        glm::vec3 p, d, centre;
        float r, expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 5, 0}, 2, 2},     // inside (y ignored): out to the edge
        {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, 2, 0},    // outside, centre ahead
        {{0, 0, 0}, {1, 0, 0}, {-10, 0, 0}, 2, -8},  // outside, centre behind
        {{0, 0, 0}, {1, 0, 0}, {-10, 0, 5}, 2, 0},   // behind and off to the side: no crossing
        {{1, 7, 1}, {0, 0, 1}, {1, -3, 2}, 3, 4},    // inside, off-centre: 1 + sqrt(1 - (1 - 9))
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MathfUtils::RaySphereIgnoreY(c.p, c.d, c.centre, c.r), c.expected, 1e-5f);
}

class TransformDistanceTest : public engine::test::EngineTest {};

TEST_F(TransformDistanceTest, DistanceOrZeroForMissingOrDestroyedNodes) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    b->GetNode().SetPosition({3, 4, 0});
    EXPECT_FLOAT_EQ(MathfUtils::TransformDistance(&a->GetNode(), &b->GetNode()), 5.0f);
    EXPECT_FLOAT_EQ(MathfUtils::TransformDistance(&a->GetNode(), nullptr), 0.0f);
    SceneObject::Destroy(b);  // still in memory until the frame ends, but gone
    EXPECT_FLOAT_EQ(MathfUtils::TransformDistance(&a->GetNode(), &b->GetNode()), 0.0f);
}

TEST(LayerSettingTest, NamesResolveToTheirLayers) {
    EXPECT_EQ(LayerSetting::Default(), 0);
    EXPECT_EQ(LayerSetting::Thing(), engine::Physics::NameToLayer("Thing"));
    EXPECT_GE(LayerSetting::Entity(), 0);
    engine::Physics::SetLayerName(10, "");
    EXPECT_EQ(LayerSetting::Obstacle(), -1);  // looked up on every read
    engine::Physics::SetLayerName(10, "Obstacle");
    EXPECT_EQ(LayerSetting::Obstacle(), 10);
}

}  // namespace
