/*
 * Puts walls and posts between a camera and its target and checks which ones the ray component
 * makes see-through, how fast they fade and when they get their own materials back. A frame that
 * hits an object adds its node to transparentDic and swaps in see-through materials; later frames
 * fade the alpha over one second. The first frame that misses it restores the materials and drops
 * the entry. Nothing is tracked until targetObject is set.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/QualitySettings.h"
#include "shell/world/TransparentRayComponent.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::FrameLoop;
using engine::SceneObject;

class TransparentRayTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        engine::test::EngineTest::SetUp();
        // The rays start at the camera's origin less 1 in y and aim 1.5 above the target's origin.
        camera = SceneObject::Create("camera");
        camera->GetNode().SetPosition({0, 1, 0});
        rays = camera->AddComponent<TransparentRayComponent>();
        target = SceneObject::Create("hero");
        // The rays start at (0, 1 - 1, 0) and aim at (0, -1.5 + 1.5, 10), so they run level along
        // +z. The fan turns about world z, which leaves that direction as it is, so all rays hit
        // the same spot of a wall.
        target->GetNode().SetPosition({0, -1.5f, 10});
    }
    // A wall across the rays at z, with one renderer of `materials` white opaque materials.
    SceneObject* Wall(float z, int materials = 1, glm::vec3 size = {4, 4, 0.2f}) {
        SceneObject* o = SceneObject::Create("wall");
        o->GetNode().SetPosition({0, 0, z});
        o->AddComponent<engine::BoxCollider>()->SetSize(size);
        auto* r = o->AddComponent<engine::Renderer>();
        engine::Renderer::Materials mats;
        for (int i = 0; i < materials; ++i) {
            // A new material for each slot, so that the slots can fade independently.
            auto m = std::make_shared<engine::Material>("brick", "Standard");
            m->SetVector("_Color", {1, 0.5f, 0.25f, 1});
            mats.push_back(m);
        }
        r->SetSharedMaterials(mats);
        return o;
    }
    static float Alpha(SceneObject* wall, std::size_t i = 0) {
        return wall->GetComponent<engine::Renderer>()->GetSharedMaterials()[i]->GetVector("_Color")->a;
    }
    // Steps whole frames of dt. The small margin keeps a rounded sum just under `seconds` from
    // adding one frame more: 0.5 at 0.1 is five frames.
    void Frames(float seconds, float dt = 0.1f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) FrameLoop::Step(dt);
    }

    SceneObject* camera = nullptr;
    SceneObject* target = nullptr;
    TransparentRayComponent* rays = nullptr;
};

TEST_F(TransparentRayTest, CreationFindsTheShaderAndTurnsShadowsOff) {
    // No frame has run yet: adding the component in SetUp was enough to find the shader and to
    // change the global shadow setting.
    ASSERT_NE(rays->transparentShader, nullptr);
    EXPECT_EQ(rays->transparentShader->GetName(), "Custom/OcclusionTransparent");
    EXPECT_EQ(engine::QualitySettings::GetShadows(), engine::ShadowQuality::Disable);
}

TEST_F(TransparentRayTest, FadeDependsOnHorizontalDistanceFromTheCamera) {
    // The alphas follow (distance - 1) / 5: 1 gives 0, 3.5 gives 0.5 and 8 gives 1.4. The last
    // shows that the result is not clamped to 1.
    const struct { float z, alpha; } cases[] = {{1, 0}, {3.5f, 0.5f}, {8, 1.4f}};
    rays->targetObject = &target->GetNode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        SceneObject* wall = Wall(c.z);
        FrameLoop::Step(0.1f);  // hit: tracked, see-through, still opaque
        auto* r = wall->GetComponent<engine::Renderer>();
        EXPECT_EQ(r->GetSharedMaterials()[0]->GetShaderName(), "Custom/OcclusionTransparent");
        EXPECT_FLOAT_EQ(Alpha(wall), 1.0f);
        Frames(1.0f);
        EXPECT_NEAR(Alpha(wall), c.alpha, 1e-4f);
        EXPECT_FLOAT_EQ(r->GetSharedMaterials()[0]->GetVector("_Color")->g, 0.5f);  // colour kept
        // Removed at once, or this wall would still stand in the rays when the next case is set
        // up. The following frame then drops its entry.
        SceneObject::DestroyImmediate(wall);
        FrameLoop::Step(0.1f);
        EXPECT_TRUE(rays->transparentDic.empty());
    }
}

TEST_F(TransparentRayTest, WallLeavingTheRaysGetsItsSharedMaterialsBackAtOnce) {
    rays->targetObject = &target->GetNode();
    SceneObject* wall = Wall(3);
    auto* r = wall->GetComponent<engine::Renderer>();
    // Kept to compare by pointer: the fade has to work on another material and leave this one,
    // which other objects may share, unchanged.
    const auto authored = r->GetSharedMaterials()[0];
    Frames(0.5f);
    ASSERT_NE(r->GetSharedMaterials()[0], authored);
    EXPECT_LT(Alpha(wall), 1.0f);
    wall->GetNode().SetPosition({50, 0, 3});  // out of the fan
    FrameLoop::Step(0.1f);
    EXPECT_EQ(r->GetSharedMaterials()[0], authored);
    EXPECT_EQ(authored->GetShaderName(), "Standard");
    EXPECT_FLOAT_EQ(authored->GetVector("_Color")->a, 1.0f);
    EXPECT_TRUE(rays->transparentDic.empty());

    wall->GetNode().SetPosition({0, 0, 1});  // hit again: a new fade from opaque
    FrameLoop::Step(0.1f);
    Frames(0.5f);
    // At z = 1 the fade aims for 0, so 0.5 s after the hit the alpha is 1 - 0.5. A clock carried
    // on from the first fade would give less.
    EXPECT_NEAR(Alpha(wall), 0.5f, 1e-4f);
}

TEST_F(TransparentRayTest, TwoMaterialsReachTheTargetInHalfTheTime) {
    rays->targetObject = &target->GetNode();
    SceneObject* wall = Wall(1, 2);
    FrameLoop::Step(0.1f);
    Frames(0.5f);
    // The clock advances once per material: in the last frame the first one saw 0.9 s, the second 1 s.
    EXPECT_NEAR(Alpha(wall, 0), 0.1f, 1e-4f);
    // Five frames of 0.1 s with two materials make ten advances of the clock, 1 s in all, so the
    // second material has reached its target of 0.
    EXPECT_NEAR(Alpha(wall, 1), 0.0f, 1e-4f);
}

TEST_F(TransparentRayTest, FanDirectionsAreFifteenDegreesApartAboutWorldZ) {
    // Target straight along +x from the ray start: the fan spreads in the x-y plane.
    target->GetNode().SetPosition({10, -1.5f, 0});
    rays->targetObject = &target->GetNode();
    auto post = [&](float degrees, float distance) {
        SceneObject* o = SceneObject::Create("post");
        const float a = glm::radians(degrees);
        o->GetNode().SetPosition({distance * std::cos(a), distance * std::sin(a), 0});
        // A post has a collider and no renderer, which shows that being hit is enough to be
        // tracked.
        o->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
        return o;
    };
    SceneObject* at15 = post(15, 5);
    // At distance 5, an angle of 7.5 degrees from the nearest ray is about 0.65 to the side, well
    // beyond the radius of 0.2.
    SceneObject* at22 = post(22.5f, 5);  // between two rays
    SceneObject* atMinus30 = post(-30, 6);
    FrameLoop::Step(0.1f);
    EXPECT_TRUE(rays->transparentDic.contains(&at15->GetNode()));
    EXPECT_TRUE(rays->transparentDic.contains(&atMinus30->GetNode()));
    EXPECT_FALSE(rays->transparentDic.contains(&at22->GetNode()));

    rays->RayNum = 1;  // one ray goes straight at the aim point
    // The posts at 15 and -30 degrees are no longer hit, so this frame also has to drop the
    // entries made before.
    FrameLoop::Step(0.1f);
    EXPECT_TRUE(rays->transparentDic.empty());
}

TEST_F(TransparentRayTest, NothingHappensWithoutATargetOrAfterItIsDestroyed) {
    SceneObject* wall = Wall(2);
    FrameLoop::Step(0.1f);
    EXPECT_TRUE(rays->transparentDic.empty());
    rays->targetObject = &target->GetNode();
    FrameLoop::Step(0.1f);
    EXPECT_EQ(rays->transparentDic.size(), 1u);
    SceneObject::Destroy(target);
    Frames(0.5f);
    // The reference turns false by itself once the target is destroyed; nothing here resets it.
    EXPECT_FALSE(rays->targetObject);
    EXPECT_EQ(wall->GetComponent<engine::Renderer>()->GetSharedMaterials()[0]->GetShaderName(),
              "Custom/OcclusionTransparent");  // left as it was: no target, no work
}

TEST_F(TransparentRayTest, OnlyLayersOfTheCullingMaskOcclude) {
    rays->targetObject = &target->GetNode();
    SceneObject* wall = Wall(2);
    wall->SetLayer(10);
    FrameLoop::Step(0.1f);
    EXPECT_TRUE(rays->transparentDic.empty());
    // The mask has one bit per layer, so this selects layer 10 alone.
    rays->cullingMask = 1u << 10;
    FrameLoop::Step(0.1f);
    EXPECT_EQ(rays->transparentDic.size(), 1u);
}

}  // namespace
