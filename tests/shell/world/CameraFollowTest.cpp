/*
 * Checks how cameras and camera-facing objects move and turn. The follow tests step frames while
 * moving a target, then read the camera's position or the stored look-ahead and last target
 * position, because the result of a frame depends on what the previous one left. The second
 * fixture needs one step only: it puts three orientation components under a tilted parent and
 * compares their world rotations with the expected directions.
 */
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "shell/world/CameraFollowComponent.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::FrameLoop;
using engine::SceneObject;

class CameraFollowTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        engine::test::EngineTest::SetUp();
        target = SceneObject::Create("hero");
        cam = SceneObject::Create("camera")->AddComponent<CameraFollowComponent>();
        cam->SetTarget(&target->GetNode());
    }
    SceneObject* target = nullptr;
    CameraFollowComponent* cam = nullptr;
};

// The camera closes in on the target over about 3 s. Each frame may neither move back nor pass the
// target's x, apart from a small tolerance for rounding.
TEST_F(CameraFollowTest, GlidesToTheTargetOffsetAlongZWithoutOvershoot) {
    target->GetNode().SetPosition({4, 0, 2});
    FrameLoop::Step(0.02f);
    const glm::vec3 first = cam->GetNode().GetPosition();
    EXPECT_GT(first.x, 0.0f);
    EXPECT_LT(first.x, 4.0f);  // damped, not a jump
    float lastX = first.x;
    for (int i = 0; i < 150; ++i) {
        FrameLoop::Step(0.02f);
        const float x = cam->GetNode().GetPosition().x;
        EXPECT_GE(x, lastX - 1e-5f);
        EXPECT_LE(x, 4.0f + 1e-4f);
        lastX = x;
    }
    const glm::vec3 end = cam->GetNode().GetPosition();
    EXPECT_NEAR(end.x, 4.0f, 1e-3f);
    // The camera settles 10 behind the target on z, here at -8.
    EXPECT_NEAR(end.z, 2.0f - 10.0f, 1e-3f);
    EXPECT_EQ(cam->GetNode().GetRotation(), glm::quat(1, 0, 0, 0));  // rotation untouched
}

TEST_F(CameraFollowTest, SmallStepsLetTheLookAheadDecayAtItsReturnSpeed) {
    cam->lookAheadFactor = 3.0f;
    target->GetNode().SetPosition({1, 0, 0});  // a jump of 1 > 0.1 renews the lead
    FrameLoop::Step(0.1f);
    // The lead is the look-ahead factor times the direction of the move, not its length: the jump
    // of 1 gives 3, and the later one of 0.5 gives -3.
    EXPECT_EQ(cam->m_LookAheadPos, glm::vec3(3, 0, 0));
    for (int i = 0; i < 10; ++i) {  // 1 s of 0.05 per frame: below the threshold
        target->GetNode().SetPosition(target->GetNode().GetPosition() + glm::vec3(0.05f, 0, 0));
        FrameLoop::Step(0.1f);
    }
    // The lead shrinks by 0.5 per second, so 3 becomes 2.5 after ten frames of 0.1 s.
    EXPECT_NEAR(cam->m_LookAheadPos.x, 2.5f, 1e-4f);
    target->GetNode().SetPosition(target->GetNode().GetPosition() - glm::vec3(0.5f, 0, 0));
    FrameLoop::Step(0.1f);
    EXPECT_EQ(cam->m_LookAheadPos, glm::vec3(-3, 0, 0));  // the lead follows the direction
}

TEST_F(CameraFollowTest, SetTargetMeasuresFromTheOldTargetAndADestroyedTargetStopsFollowing) {
    SceneObject* other = SceneObject::Create("boss");
    other->GetNode().SetPosition({20, 0, 0});
    target->GetNode().SetPosition({2, 0, 0});
    cam->SetTarget(&other->GetNode());
    // The stored position is that of the old target, not the new one's 20, so the change of target
    // counts as a move.
    EXPECT_EQ(cam->m_LastTargetPosition, glm::vec3(2, 0, 0));
    SceneObject::Destroy(other);
    const glm::vec3 before = cam->GetNode().GetPosition();
    FrameLoop::Step(0.1f);
    EXPECT_EQ(cam->GetNode().GetPosition(), before);
}

}  // namespace

namespace {

class LookHelpersTest : public engine::test::EngineTest {};

TEST_F(LookHelpersTest, OrientationKeepersFaceTheirTargetsWhateverTheParent) {
    auto* main = engine::SceneObject::Create("cam")->AddComponent<engine::Camera>();
    main->SetMain(true);
    main->GetNode().SetPosition({0, 0, 10});
    // The half turn makes the camera look down -z, from z = 10 back to the origin where the
    // objects stand.
    main->GetNode().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
    engine::SceneObject* parent = engine::SceneObject::Create("parent");
    // The tilt exposes a component that sets its local rotation where the world rotation is meant.
    parent->GetNode().SetRotation(glm::angleAxis(glm::radians(70.0f), glm::vec3(1, 0, 0)));
    engine::SceneObject* board = engine::SceneObject::Create("board", &parent->GetNode());
    auto* lookAt = board->AddComponent<LookAtCamera>();
    lookAt->target = &main->GetNode();
    engine::SceneObject* plate = engine::SceneObject::Create("plate", &parent->GetNode());
    plate->AddComponent<LookCamera>();
    engine::SceneObject* fixed = engine::SceneObject::Create("fixed", &parent->GetNode());
    auto* rotation = fixed->AddComponent<LookRotation>();
    rotation->Forward = {0, 0, -1};
    rotation->Upwards = {1, 0, 0};
    engine::FrameLoop::Step(0.1f);
    const glm::vec3 towards = board->GetNode().GetRotation() * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::dot(towards, glm::vec3(0, 0, 1)), 1.0f, 1e-4f);  // at the camera, 10 ahead
    const glm::quat same = plate->GetNode().GetRotation();
    // The plate takes over the camera's own rotation instead of turning towards its position. The
    // absolute value accepts either sign of the quaternion.
    EXPECT_NEAR(std::abs(glm::dot(same, main->GetNode().GetRotation())), 1.0f, 1e-4f);
    const glm::quat r = fixed->GetNode().GetRotation();
    // The two requested axes are perpendicular, so both can be met exactly: local z maps to
    // Forward and local y to Upwards.
    EXPECT_NEAR(glm::dot(r * glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(r * glm::vec3(0, 1, 0), glm::vec3(1, 0, 0)), 1.0f, 1e-4f);
}

}  // namespace
