/*
 * Renders small scenes of plain shapes and checks single pixels for depth order, projection and
 * blending. Shape and MakeCamera fill the scene, RenderWorld turns it into a picture, and the test
 * then changes a material in place and renders the same scene again to compare the two.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldRenderer.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

class WorldRendererTest : public test::EngineTest {
protected:
    // Gives each shape a material of its own, so a later change to one material leaves the other
    // shapes alone.
    Renderer* Shape(const char* name, RenderShape shape, glm::vec3 pos, glm::vec3 size, glm::vec4 color,
                    const char* shader = "Standard") {
        SceneObject* o = SceneObject::Create(name);
        o->GetNode().SetPosition(pos);
        auto* r = o->AddComponent<Renderer>();
        r->shape = shape;
        r->size = size;
        auto m = std::make_shared<Material>(name, shader);
        m->SetVector("_Color", color);
        r->SetSharedMaterials({m});
        return r;
    }
    Camera* MakeCamera() {
        auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
        cam->GetNode().SetPosition({0, 0, -10});
        return cam;
    }
};

TEST_F(WorldRendererTest, NearShapesCoverFarOnesAndSeeThroughShadersBlend) {
    Camera* cam = MakeCamera();
    Shape("back", RenderShape::Box, {0, 0, 10}, {40, 40, 1}, {0, 0, 1, 1});
    // At depth 10 a unit covers about 8.7 pixels, so this centre lands near pixel 74 and the
    // sample at 70 is just left of it.
    Shape("ball", RenderShape::Sphere, {-3, 0, 0}, {1, 0, 0}, {0, 1, 0, 1});
    Shape("pill", RenderShape::Capsule, {3, 0, 0}, {0.5f, 3, 0}, {1, 1, 0, 1});
    Renderer* wall = Shape("wall", RenderShape::Box, {0, 0, 0}, {2, 2, 0.2f}, {1, 0, 0, 0.25f});
    const render::Picture opaque = render::RenderWorld(*cam, 200, 100);
    const glm::u8vec4 centre = opaque.At(100, 50);
    EXPECT_GT(centre.r, 100);  // an opaque shader ignores the alpha
    EXPECT_EQ(centre.b, 0);
    EXPECT_GT(opaque.At(100, 5).b, 100);        // the back wall around it
    EXPECT_GT(opaque.At(100 - 30, 50).g, 100);  // the sphere, left of centre
    // The capsule, right (yellow): x = 3 at depth 10 projects to 100 + 100 * 3 / (10 * tan 30° * 2).
    EXPECT_GT(opaque.At(126, 50).g, 100);
    EXPECT_GT(opaque.At(126, 50).r, 100);

    // The wall's material is changed in place; its alpha of 0.25 now counts, so the centre mixes
    // some red with mostly blue.
    wall->GetSharedMaterials()[0]->SetShaderName("Custom/OcclusionTransparent");
    const render::Picture seeThrough = render::RenderWorld(*cam, 200, 100);
    const glm::u8vec4 mixed = seeThrough.At(100, 50);
    EXPECT_GT(mixed.b, 60);  // the back wall shows through
    EXPECT_GT(mixed.r, 20);
    EXPECT_LT(mixed.r, centre.r);
    EXPECT_THROW(render::RenderWorld(*cam, 0, 10), std::invalid_argument);
}

}  // namespace
}  // namespace engine
