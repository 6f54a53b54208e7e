/*
 * Checks projection to the screen and back, the choice of the main camera, a renderer's private
 * copies of its shared materials, and shader lookup by name. Expected pixels follow from simple
 * angles and sizes. The main camera and material tests change the same objects step by step, so
 * each expectation depends on the steps before it.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

class CameraTest : public test::EngineTest {};

TEST_F(CameraTest, ProjectsThroughItsPoseAndBackAgain) {
    auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
    cam->SetPixelSize({800, 600});
    cam->SetFieldOfView(90.0f);
    cam->GetNode().SetPosition({1, 2, 3});
    cam->GetNode().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));  // looks along +x
    // The point lies 10 straight ahead, so it lands in the middle of 800 x 600, and z is the depth
    // in world units.
    const glm::vec3 ahead = cam->WorldToScreenPoint({11, 2, 3});
    EXPECT_NEAR(ahead.x, 400, 1e-3f);
    EXPECT_NEAR(ahead.y, 300, 1e-3f);
    EXPECT_NEAR(ahead.z, 10, 1e-4f);
    // 90 degrees vertically: at depth 10 the top edge is 10 up.
    EXPECT_NEAR(cam->WorldToScreenPoint({11, 12, 3}).y, 600, 1e-3f);
    for (const glm::vec3 p : {glm::vec3(5, -1, 0), glm::vec3(30, 7, 9), glm::vec3(2, 2, 3.5f)}) {
        const glm::vec3 back = cam->ScreenToWorldPoint(cam->WorldToScreenPoint(p));
        EXPECT_NEAR(glm::distance(back, p), 0.0f, 1e-3f);
    }
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(5);
    // The orthographic size is half the view height: 5 units fill 300 pixels. The point is 5 above
    // the camera's y of 2, so it lands at 600, whatever its depth.
    EXPECT_NEAR(cam->WorldToScreenPoint({50, 7, 3}).y, 300 + 300 * 5 / 5.0f, 1e-3f);
    EXPECT_THROW(cam->SetFieldOfView(0), std::invalid_argument);
    EXPECT_THROW(cam->SetClipPlanes(1, 1), std::invalid_argument);
}

TEST_F(CameraTest, MainCameraIsTheEnabledOneMarkedMain) {
    EXPECT_EQ(Camera::GetMain(), nullptr);
    auto* a = SceneObject::Create("a")->AddComponent<Camera>();
    auto* b = SceneObject::Create("b")->AddComponent<Camera>();
    b->SetMain(true);
    EXPECT_EQ(Camera::GetMain(), b);
    a->SetMain(true);
    // Both are marked now and the later mark wins. b keeps its mark, which is why it takes over
    // once a is disabled.
    EXPECT_EQ(Camera::GetMain(), a);
    a->SetEnabled(false);
    EXPECT_EQ(Camera::GetMain(), b);
    SceneObject::DestroyImmediate(&b->GetSceneObject());
    EXPECT_EQ(Camera::GetMain(), nullptr);
}

TEST_F(CameraTest, RendererMakesItsOwnMaterialsOnceAndShadersAreFoundByName) {
    auto* r = SceneObject::Create("wall")->AddComponent<Renderer>();
    auto shared = std::make_shared<Material>("brick", "Standard");
    shared->SetVector("_Color", {1, 0, 0, 1});
    r->SetSharedMaterials({shared});
    const auto& own = r->GetMaterials();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_NE(own[0], shared);
    EXPECT_EQ(own[0]->GetVector("_Color"), shared->GetVector("_Color"));
    // Holding the pointer keeps the first copy alive, so a later copy cannot reuse its address and
    // pass for it.
    const auto first = own[0];
    EXPECT_EQ(r->GetMaterials()[0], first);  // made once
    own[0]->SetVector("_Color", {0, 1, 0, 1});
    EXPECT_EQ(shared->GetVector("_Color")->r, 1.0f);
    r->SetSharedMaterials({shared});
    EXPECT_NE(r->GetMaterials()[0], first);  // new shared list, new copies

    ASSERT_NE(Shader::Find("Custom/OcclusionTransparent"), nullptr);
    EXPECT_TRUE(Shader::Find("Custom/OcclusionTransparent")->IsTransparent());
    EXPECT_EQ(Shader::Find("Custom/NoSuchShader"), nullptr);
    // Registering a known name returns the existing shader, and the transparent flag passed here
    // does not change it.
    EXPECT_EQ(&Shader::Register("Standard", true), Shader::Find("Standard"));
    EXPECT_FALSE(Shader::Find("Standard")->IsTransparent());
}

}  // namespace
}  // namespace engine
