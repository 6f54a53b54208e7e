/*
 * Checks a label that follows an object in the world. The object's position plus OffSet is
 * projected by the main camera, and the label's anchored position moves there: at once in
 * SetTarget, then by a share of the remaining gap in each frame. The label takes the main camera
 * when it is created, so SetUp makes the camera first.
 */
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"
#include "shell/world/CameraFollowComponent.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::SceneObject;

class UIFollowTargetTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        engine::test::EngineTest::SetUp();
        camera = SceneObject::Create("cam")->AddComponent<engine::Camera>();
        camera->SetMain(true);
        camera->SetPixelSize({800, 600});
        camera->GetNode().SetPosition({0, 0, -10});
        // A label at the root: its anchored position is in screen pixels.
        SceneObject* label = SceneObject::Create("label");
        rect = label->AddComponent<engine::ui::RectNode>();
        follow = label->AddComponent<UIFollowTarget>();
        target = SceneObject::Create("hero");
    }
    engine::Camera* camera = nullptr;
    engine::ui::RectNode* rect = nullptr;
    UIFollowTarget* follow = nullptr;
    SceneObject* target = nullptr;
};

TEST_F(UIFollowTargetTest, SetTargetJumpsThenFramesCloseTenTimesFrameTimeOfTheGap) {
    EXPECT_EQ(follow->mainCamera.Get(), camera);
    follow->OffSet = {0, 1, 0};
    follow->SetTarget(&target->GetNode());
    // OffSet is added in world units before projecting: the hero at the origin plus (0, 1, 0).
    const glm::vec3 s = camera->WorldToScreenPoint({0, 1, 0});
    EXPECT_NEAR(rect->GetAnchoredPosition().x, s.x, 1e-3f);
    EXPECT_NEAR(rect->GetAnchoredPosition().y, s.y, 1e-3f);

    rect->SetAnchoredPosition({s.x - 100, s.y});  // 100 pixels from where it wants to be
    engine::FrameLoop::Step(0.05f);               // half of the gap at 20 frames per second
    // The share is 10 * 0.05 = 0.5, so 50 of the 100 pixels remain; at 0.1 s it is 1 and the gap
    // closes in one frame.
    EXPECT_NEAR(rect->GetAnchoredPosition().x, s.x - 50, 1e-3f);
    rect->SetAnchoredPosition({s.x - 100, s.y});
    engine::FrameLoop::Step(0.1f);  // all of it at 10 frames per second or slower
    EXPECT_NEAR(rect->GetAnchoredPosition().x, s.x, 1e-3f);
}

TEST_F(UIFollowTargetTest, NothingHappensWithoutATargetAndResetTakesTheNewMainCamera) {
    rect->SetAnchoredPosition({5, 5});
    engine::FrameLoop::Step(0.1f);
    EXPECT_EQ(rect->GetAnchoredPosition(), glm::vec2(5, 5));
    follow->SetTarget(&target->GetNode());
    SceneObject::Destroy(target);
    rect->SetAnchoredPosition({5, 5});
    engine::FrameLoop::Step(0.1f);
    EXPECT_EQ(rect->GetAnchoredPosition(), glm::vec2(5, 5));  // destroyed target: left alone

    auto* other = SceneObject::Create("cam2")->AddComponent<engine::Camera>();
    other->SetMain(true);
    // The new camera is already main when the old one goes. The label's camera reference then
    // reads as empty, and it stays so until ResetMainCamera is called.
    SceneObject::DestroyImmediate(&camera->GetSceneObject());
    EXPECT_FALSE(follow->mainCamera);
    follow->ResetMainCamera();
    EXPECT_EQ(follow->mainCamera.Get(), other);
}

}  // namespace
