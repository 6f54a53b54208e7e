// A bundle material keeps its texture: a mesh with texture coordinates draws the material's
// "_MainTex" from the loaded bundles, tinted by its colour and lit like any face.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "engine/bundle/AssetLookup.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldRenderer.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/files/TempFolder.h"

namespace engine {
namespace {

// 2 x 2 pixels: red, green / blue, white.
std::vector<std::uint8_t> CheckerPng() {
    // Four bytes per pixel in RGBA order, rows from the top: bytes 0-3 are the red pixel, 4-7
    // green, 8-11 blue and 12-15 white.
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<std::uint8_t> out;
    // The final 8 is the row stride in bytes, 2 pixels of 4 channels. The lambda captures nothing
    // because the C interface takes a plain function pointer, so the output vector travels through
    // the context argument.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* sink = static_cast<std::vector<std::uint8_t>*>(context);
            sink->insert(sink->end(), static_cast<std::uint8_t*>(data),
                         static_cast<std::uint8_t*>(data) + size);
        },
        &out, 2, 2, 4, pixels, 8);
    return out;
}

class TexturedMeshTest : public test::EngineTest {};

TEST_F(TexturedMeshTest, AMeshDrawsItsBundleMaterialsTexture) {
    test::TempFolder folder("textured");
    BundleWriter writer("materials/checker");
    writer.AddAsset("Checker", "Texture", "Checker.png", CheckerPng());
    // Both assets are called "Checker" and only the type tells them apart; the "_MainTex" entry
    // names the texture added above. The white "_Color" leaves the texel colours unchanged, so the
    // pixel checks see the texture and the light alone.
    const std::string material =
        R"({"shader": "Standard", "vectors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": "Checker"}})";
    writer.AddAsset("Checker", "Material", "Checker.material.json", {material.begin(), material.end()});
    writer.Write(folder / "checker");
    const auto load = Bundle::LoadFromFileAsync((folder / "checker").string());
    // The wait is bounded: 5000 rounds of at least 1 ms give the load five seconds or more. A
    // timeout leaves the loop silently, and the assertion after it has to catch that.
    for (int i = 0; i < 5000 && !load->IsDone(); ++i) {  // read on a loader thread
        FrameLoop::Step(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(load->GetBundle()) << load->GetError();
    std::string error;
    const auto checker = FindLoaded<Material>(MaterialAddress("Checker"), error);
    ASSERT_NE(checker, nullptr) << error;

    // A square facing the camera, texture coordinates (0, 0) at its top left.
    MeshPart part;
    // Both triangles share the diagonal from corner 0 (top left) to corner 2 (bottom right) and
    // run in the same direction round the square, so they face the same way.
    part.indices = {0, 1, 2, 0, 2, 3};
    auto* r = SceneObject::Create("quad")->AddComponent<Renderer>();
    r->shape = RenderShape::Mesh;
    r->mesh = Mesh::FromTriangles("quad", {{-2, 2, 0}, {2, 2, 0}, {2, -2, 0}, {-2, -2, 0}}, {part},
                                  {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    r->SetSharedMaterials({checker});
    auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
    cam->GetNode().SetPosition({0, 0, -10});
    const render::Picture picture = render::RenderWorld(*cam, 120, 120);
    render::WritePng(picture, ::testing::TempDir() + "textured-quad.png");
    // The square spans 4 / (10 * tan 30°) of the half picture: pixels 60 +- 41.
    const glm::u8vec4 topLeft = picture.At(40, 40), topRight = picture.At(80, 40);
    const glm::u8vec4 bottomLeft = picture.At(40, 80), bottomRight = picture.At(80, 80);
    EXPECT_GT(topLeft.r, 120);
    // The channels are promoted to int before the addition, so the sum cannot wrap round at 256
    // and pass by accident.
    EXPECT_LT(topLeft.g + topLeft.b, 20);
    EXPECT_GT(topRight.g, 120);
    EXPECT_LT(topRight.r + topRight.b, 20);
    EXPECT_GT(bottomLeft.b, 120);
    EXPECT_LT(bottomLeft.r + bottomLeft.g, 20);
    EXPECT_GT(bottomRight.r, 120);
    EXPECT_EQ(bottomRight.r, bottomRight.g);  // white, lit
    // Unloading comes after the picture is taken, because the material draws its texture from the
    // loaded bundles.
    load->GetBundle()->Unload(true);
}

}  // namespace
}  // namespace engine
