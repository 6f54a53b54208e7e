// The picture of a round shape or a mesh must be its silhouette: every pixel whose ray meets the
// exact surface is drawn, lit as the surface faces the light, and no pixel outside it is touched.
// The exact surface is a signed distance function, sphere-traced per pixel.
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldRenderer.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

using Distance = std::function<float(glm::vec3)>;  // world space, negative inside

constexpr int kSize = 160;
const glm::vec3 kEye{0, 0, -10};
const glm::vec3 kLight = glm::normalize(glm::vec3(-0.4f, -1.0f, 0.6f));  // the renderer's default

struct Hit {
    float nearest;  // the smallest distance to the surface seen along the ray
    bool hit;
    glm::vec3 normal;
};

Hit Trace(const Distance& sdf, glm::vec3 dir) {
    Hit h{1e9f, false, {}};
    float travelled = 0;
    for (int i = 0; i < 400 && travelled < 40; ++i) {
        const glm::vec3 p = kEye + dir * travelled;
        const float d = sdf(p);
        h.nearest = std::min(h.nearest, d);
        if (d < 1e-4f) {
            const float e = 1e-3f;
            h.hit = true;
            h.normal = glm::normalize(glm::vec3(sdf(p + glm::vec3(e, 0, 0)) - sdf(p - glm::vec3(e, 0, 0)),
                                                sdf(p + glm::vec3(0, e, 0)) - sdf(p - glm::vec3(0, e, 0)),
                                                sdf(p + glm::vec3(0, 0, e)) - sdf(p - glm::vec3(0, 0, e))));
            return h;
        }
        travelled += d;
    }
    return h;
}

// The ray from the eye through a point of the picture (pixels, rows top down).
glm::vec3 Ray(float x, float y, float t) {
    return glm::normalize(glm::vec3((x / kSize * 2 - 1) * t, (1 - y / kSize * 2) * t, 1.0f));
}

class SilhouetteTest : public test::EngineTest {
protected:
    Renderer* Place(RenderShape shape, glm::vec3 size, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        SceneObject* o = SceneObject::Create("shape");
        o->GetNode().SetRotation(rotation);
        auto* r = o->AddComponent<Renderer>();
        r->shape = shape;
        r->size = size;
        auto m = std::make_shared<Material>("white", "Standard");
        m->SetVector("_Color", glm::vec4(1.0f));
        r->SetSharedMaterials({m});
        return r;
    }

    // Pixels more than `margin` (world units, about two pixels at the shape) inside the surface
    // must be drawn with the light of the exact normal (within the flat shading's error); pixels
    // more than `margin` outside must stay clear.
    void ExpectSilhouette(const Distance& sdf, float margin, const std::string& label) {
        auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
        cam->GetNode().SetPosition(kEye);
        render::WorldRenderOptions options;
        options.clearColor = glm::vec4(0.0f);
        const render::Picture picture = render::RenderWorld(*cam, kSize, kSize, options);
        render::WritePng(picture, ::testing::TempDir() + "silhouette-" + label + ".png");
        const float t = std::tan(glm::radians(cam->GetFieldOfView()) * 0.5f);
        int holes = 0, strays = 0, wrongLight = 0, inside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const glm::vec3 dir = Ray(x + 0.5f, y + 0.5f, t);
                const Hit h = Trace(sdf, dir);
                const glm::u8vec4 px = picture.At(x, y);
                if (h.hit) {
                    // Inside by the margin: the ray passes that deep (tested by shrinking the shape).
                    const Hit deep = Trace([&](glm::vec3 p) { return sdf(p) + margin; }, dir);
                    if (!deep.hit) continue;
                    ++inside;
                    if (px.a != 255) {
                        ++holes;
                        continue;
                    }
                    // The expected light is averaged over the four samples the renderer takes per
                    // pixel, so that pixels on an edge between two faces are judged fairly.
                    float lit = 0;
                    bool allHit = true;
                    for (const glm::vec2 o : {glm::vec2(0.25f, 0.25f), glm::vec2(0.75f, 0.25f),
                                              glm::vec2(0.25f, 0.75f), glm::vec2(0.75f, 0.75f)}) {
                        const Hit sub = Trace(sdf, Ray(x + o.x, y + o.y, t));
                        allHit = allHit && sub.hit;
                        lit += 0.25f * (0.35f + 0.65f * std::max(0.0f, glm::dot(sub.normal, -kLight)));
                    }
                    if (allHit && std::abs(px.r / 255.0f - lit) > 0.15f) ++wrongLight;
                } else if (h.nearest > margin && px.a != 0) {
                    ++strays;
                }
            }
        EXPECT_GT(inside, kSize * kSize / 20) << label;
        EXPECT_EQ(holes, 0) << label;
        EXPECT_EQ(strays, 0) << label;
        EXPECT_EQ(wrongLight, 0) << label;
    }
};

float SegmentDistance(glm::vec3 p, glm::vec3 a, glm::vec3 b, float r) {
    const glm::vec3 ab = b - a;
    const float s = glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * s)) - r;
}

TEST_F(SilhouetteTest, SphereIsARoundDiscLitByItsNormal) {
    Place(RenderShape::Sphere, {2.5f, 0, 0});
    ExpectSilhouette([](glm::vec3 p) { return glm::length(p) - 2.5f; }, 0.12f, "sphere");
}

TEST_F(SilhouetteTest, CapsuleSeenFromAboveHasClosedCapsAndNoStrayTriangles) {
    // Tipped 50 degrees towards the camera, so that the top cap faces it.
    const glm::quat tilt = glm::angleAxis(glm::radians(-50.0f), glm::vec3(1, 0, 0));
    Place(RenderShape::Capsule, {1.2f, 5.0f, 0}, tilt);
    const glm::vec3 top = tilt * glm::vec3(0, 1.3f, 0), bottom = -top;
    ExpectSilhouette([&](glm::vec3 p) { return SegmentDistance(p, bottom, top, 1.2f); }, 0.12f, "capsule");
}

TEST_F(SilhouetteTest, ClosedMeshIsDrawnWithoutGaps) {
    // An octahedron of "radius" 3 with both windings mixed: the picture must not depend on them.
    const float s = 3;
    std::vector<glm::vec3> v = {{s, 0, 0}, {-s, 0, 0}, {0, s, 0}, {0, -s, 0}, {0, 0, s}, {0, 0, -s}};
    MeshPart part;
    for (int xi : {0, 1})
        for (int yi : {2, 3})
            for (int zi : {4, 5}) {
                const bool flip = (xi + yi + zi) % 2 == 0;
                part.indices.insert(part.indices.end(), {std::uint32_t(xi), std::uint32_t(flip ? zi : yi),
                                                         std::uint32_t(flip ? yi : zi)});
            }
    const glm::quat turn = glm::angleAxis(glm::radians(30.0f), glm::normalize(glm::vec3(1, 1, 0)));
    Renderer* r = Place(RenderShape::Mesh, glm::vec3(1.0f), turn);
    r->mesh = Mesh::FromTriangles("octahedron", v, {part});
    ExpectSilhouette(
        [&](glm::vec3 p) {
            const glm::vec3 q = glm::abs(glm::inverse(turn) * p);
            return (q.x + q.y + q.z - s) * 0.57735027f;
        },
        0.12f, "octahedron");
}

}  // namespace
}  // namespace engine
