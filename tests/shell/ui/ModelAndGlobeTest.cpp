/*
 * Drives two scene components through simulated input: one turns a model under a dragging finger,
 * the other shows or hides the markers of a globe according to where the camera stands. Each test
 * builds its objects, attaches the component, then moves fingers or steps frames and reads back
 * rotations or active flags. In the globe test the markers are made as children first, because the
 * component's list is checked right after it is added.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/SceneObject.h"
#include "shell/ui/ContryClick.h"
#include "shell/ui/ModelScrol.h"
#include "tests/support/input/PointerFixture.h"

namespace {

class ModelAndGlobeTest : public engine::test::PointerTest {};

bool SameRotation(glm::quat a, glm::quat b) {
    // q and -q describe the same rotation, hence the absolute value. For unit quaternions the dot
    // product is the cosine of half the angle between them, so this tolerates about 0.16 degrees.
    return std::abs(glm::dot(a, b)) > 1.0f - 1e-6f;
}

TEST_F(ModelAndGlobeTest, ModelTurnsHorizontallyThenVerticallyWithOneFingerOnly) {
    engine::SceneObject& model = AddBox("Model", {540, 960}, {1000, 1000}).GetSceneObject();
    auto* scrol = model.AddComponent<ModelScrol>();
    scrol->Horizontal = true;
    scrol->Vertical = true;
    const glm::quat start = model.GetNode().GetRotation();

    Down(0, {540, 960});
    EXPECT_TRUE(scrol->inmod);
    MoveTo(0, {740, 1260});
    // The finger moved by (200, 300), which at 0.15 degrees per pixel gives 30 degrees about -y
    // and 45 about x. In v * h * start the horizontal turn is applied before the vertical one.
    const glm::quat h = glm::angleAxis(glm::radians(200 * 0.15f), glm::vec3(0, -1, 0));
    const glm::quat v = glm::angleAxis(glm::radians(300 * 0.15f), glm::vec3(1, 0, 0));
    EXPECT_TRUE(SameRotation(model.GetNode().GetRotation(), v * h * start));
    EXPECT_FALSE(SameRotation(model.GetNode().GetRotation(), h * v * start)) << "order must matter here";

    // A second finger stops the turning but keeps the object armed.
    const glm::quat before = model.GetNode().GetRotation();
    Down(1, {100, 100});
    MoveTo(0, {700, 1200});
    EXPECT_TRUE(SameRotation(model.GetNode().GetRotation(), before));
    EXPECT_TRUE(scrol->inmod);
    Up(1);
    Up(0);
    StepFrames(1);
    EXPECT_FALSE(scrol->inmod);

    // A finger that went down elsewhere never turns it.
    Down(0, {100, 100});
    MoveTo(0, {200, 200});
    EXPECT_FALSE(scrol->inmod);
}

TEST_F(ModelAndGlobeTest, GlobeShowsOnlyMarkersFacingTheCamera) {
    engine::SceneObject* globe = engine::SceneObject::Create("Globe");
    auto marker = [&](const char* name, float degrees) {
        engine::SceneObject* m = engine::SceneObject::Create(name, &globe->GetNode());
        // On the far side (towards -z, where the camera ends up), `degrees` around the y axis.
        const float r = glm::radians(degrees);
        // 0 degrees gives (0, 1, -5) and 180 gives (0, 1, 5). The markers at 14 and 16 degrees
        // straddle the visibility limit.
        m->GetNode().SetLocalPosition({5 * std::sin(r), 1.0f, -5 * std::cos(r)});
        return m;
    };
    engine::SceneObject* ahead = marker("Ahead", 0);
    engine::SceneObject* inside = marker("Inside", 14);
    engine::SceneObject* outside = marker("Outside", 16);
    engine::SceneObject* behind = marker("Behind", 180);
    engine::SceneObject* camera = engine::SceneObject::Create("Camera");
    camera->GetNode().SetLocalPosition({0, 0, 10});

    auto* contry = globe->AddComponent<ContryClick>();
    EXPECT_EQ(contry->levelList.size(), 4u);
    EXPECT_FALSE(ahead->IsActiveSelf());
    contry->cam = camera;

    StepFrames(1);
    EXPECT_TRUE(behind->IsActiveSelf()) << "the camera starts on the +z side";
    EXPECT_FALSE(ahead->IsActiveSelf());
    StepFrames(70);  // past the 1 s glide
    const glm::vec3 p = camera->GetNode().GetLocalPosition();
    EXPECT_NEAR(p.y, 4.04f, 1e-4f);
    EXPECT_NEAR(p.z, -8.67f, 1e-4f);
    EXPECT_TRUE(ahead->IsActiveSelf());
    EXPECT_TRUE(inside->IsActiveSelf());
    EXPECT_FALSE(outside->IsActiveSelf());
    EXPECT_FALSE(behind->IsActiveSelf());
}

}  // namespace
