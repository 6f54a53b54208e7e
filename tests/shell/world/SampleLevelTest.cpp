/*
 * Plays the demo level from start to end without a window. It packs the demo's materials and
 * meshes into bundles, loads them, instantiates the scene, and lets a script steer the hero for
 * three seconds of frames. Then it checks the hero's place, the gems picked, the animation and the
 * faded wall, partly by comparing rendered pictures. The order matters: bundles before the scene
 * that uses them, and script bindings before the first script.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/WholeFile.h"
#include "engine/core/World.h"
#include "engine/render/WorldRenderer.h"
#include "engine/script/Domain.h"
#include "engine/script/Vectors.h"
#include "engine/serialize/ObjectDocument.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/script/bindings/WorldBindings.h"
#include "shell/world/BulletCollider.h"
#include "shell/world/CharacterComponent.h"
#include "shell/world/TransparentRayComponent.h"
#include "shell/world/WorldRegistration.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/files/TempFolder.h"

namespace {

using engine::SceneObject;

// The sample level as the game plays it: the hot-fix code sizes the hero and steers it with a
// scripted stick over the gems, at a walking pace, behind the wall between it and the camera.
TEST(SampleLevelTest, ScriptedHeroWalksOverTheGemsBehindASeeThroughWall) {
    engine::World::Reset();
    Orn::RegisterWorldComponents();
    // The materials and meshes come from their bundles, which the level's bundle depends on:
    // loaded first.
    engine::test::TempFolder bundles("level-bundles");
    // The requests are kept for the whole test: they are polled while loading, asked for their
    // errors, and used at the end to unload the bundles.
    std::vector<std::shared_ptr<engine::BundleCreateRequest>> loads;
    for (const auto& [bundle, name, type, file] :
         {std::tuple{"materials/brick", "Brick", "Material", "Materials/Brick/Brick.material.json"},
          std::tuple{"materials/grass", "Grass", "Material", "Materials/Grass/Grass.material.json"},
          std::tuple{"materials/stone", "Stone", "Material", "Materials/Stone/Stone.material.json"},
          std::tuple{"materials/wood", "Wood", "Material", "Materials/Wood/Wood.material.json"},
          std::tuple{"meshes/floor", "Floor", "Mesh", "Meshes/Floor/Floor.gltf"},
          std::tuple{"meshes/wall", "Wall", "Mesh", "Meshes/Wall/Wall.gltf"},
          std::tuple{"meshes/rock", "Rock", "Mesh", "Meshes/Rock/Rock.gltf"},
          std::tuple{"meshes/crate", "Crate", "Mesh", "Meshes/Crate/Crate.gltf"},
          std::tuple{"meshes/ramp", "Ramp", "Mesh", "Meshes/Ramp/Ramp.gltf"}}) {
        // One bundle per asset, written from the demo content on each run, so there are no
        // prebuilt files to keep up to date.
        engine::BundleWriter writer(bundle);
        const std::string text = engine::ReadWholeFile(std::string(ORN_DEMO_CONTENT) + "/" + file);
        writer.AddAsset(name, type, std::filesystem::path(file).filename().string(),
                        {text.begin(), text.end()});
        writer.Write(bundles / bundle);
        loads.push_back(engine::Bundle::LoadFromFileAsync((bundles / bundle).string()));
    }
    auto allDone = [&] {
        for (const auto& load : loads)
            if (!load->IsDone()) return false;
        return true;
    };
    // Frames are stepped while waiting, and the sleep gives the loader threads time. After 5000
    // rounds, at least 5 s, the loop gives up quietly; the check below then fails with the
    // request's own error.
    for (int i = 0; i < 5000 && !allDone(); ++i) {  // loader threads
        engine::FrameLoop::Step(1.0f / 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& load : loads) ASSERT_TRUE(load->GetBundle()) << load->GetError();
    // Capturing starts after the bundles are in, so the error count at the end covers the level
    // and the play.
    engine::LogCapture log;
    const auto doc = engine::ObjectDocument::Parse(
        engine::ReadWholeFile(std::string(ORN_DEMO_CONTENT) + "/Level/Arena/Arena.scene.json"),
        "Arena.scene.json");
    ASSERT_TRUE(doc->IsScene());
    doc->InstantiateInto(*engine::Scenes::Create("Arena", false));

    engine::script::Domain domain;
    engine::script::BindVectors(domain);
    AppILRRegister::BindShellClasses(domain);
    Orn::BindWorldClasses(domain);
    // picked, Stick and Steer are globals, since later chunks use them. Steer caps the horizontal
    // speed by scaling x and z by 3 / speed and keeps y, so falling is not slowed: a velocity of
    // (6, -1, 0) becomes (3, -1, 0).
    domain.RunText(R"(
local hero = CharacterComponent.Get(engine.SceneObject.Find("Hero"))
hero:SetSize(2, 0.5)
-- A heavy hero: the ice push of MoveSpeed * 800 + 100 then accelerates it gently.
hero.Rigidbody.mass = 100
picked = {}
for _, name in ipairs({"Gem1", "Gem2", "Gem3"}) do
  DropItemComponent.Get(engine.SceneObject.Find(name)).onTriggerEnter = function(k) picked[#picked + 1] = name end
end
-- The stick: straight right for 2.5 s, then let go; the game keeps the hero to 3 m/s.
function Stick(t)
  if t < 2.5 then return Vector2(1, 0) end
  return Vector2(0, 0)
end
function Steer(t)
  local s = Stick(t)
  if s.x == 0 and s.y == 0 then hero:StopMove() else hero.State:SetMoveDir(s.x, s.y) end
  local v = hero.Rigidbody.velocity
  local speed = math.sqrt(v.x * v.x + v.z * v.z)
  if speed > 3 then hero.Rigidbody.velocity = Vector3(v.x * 3 / speed, v.y, v.z * 3 / speed) end
end
)",
                   "@OrnHot/Level.lua");
    auto* hero = SceneObject::Find("Hero")->GetComponent<CharacterComponent>();
    auto* camera = engine::Camera::GetMain();
    ASSERT_NE(camera, nullptr);
    engine::test::TempFolder out("level");
    // Taken before the first steered frame, as the starting picture.
    const engine::render::Picture before = engine::render::RenderWorld(*camera, 320, 180);

    float t = 0;
    // 90 frames are 3 s, so the stick has been released for the last half second, which the IsMove
    // check below relies on.
    for (int frame = 0; frame < 90; ++frame) {
        // Steering runs before the frame, so the speed it caps is the one the previous frame left.
        domain.RunText("Steer(" + std::to_string(t) + ")");
        engine::FrameLoop::Step(1.0f / 30);
        t += 1.0f / 30;
    }
    const engine::render::Picture after = engine::render::RenderWorld(*camera, 320, 180);
    // When the variable is set, both pictures are also written to that folder, which has to exist;
    // the copy in the temporary folder is the one checked.
    if (const char* keep = std::getenv("ORN_LEVEL_PICTURES")) {
        engine::render::WritePng(before, std::string(keep) + "/level-start.png");
        engine::render::WritePng(after, std::string(keep) + "/level-end.png");
    }
    engine::render::WritePng(after, out / "level-end.png");
    EXPECT_TRUE(std::filesystem::file_size(out / "level-end.png") > 1000);

    // From x = -7 over the gems at -4 and 0, not yet to the one at 4, and behind the wall.
    const float x = hero->GetNode().GetPosition().x;
    // At about 3 m/s for 2.5 s the hero covers some 7.5 from -7, which is about 0.5; what it still
    // rolls after the release takes it past that.
    EXPECT_GT(x, 0.5f);
    EXPECT_LT(x, 4.0f);
    domain.RunText(
        "assert(#picked == 2 and picked[1] == 'Gem1' and picked[2] == 'Gem2', table.concat(picked, ' '))");
    EXPECT_FALSE(hero->animator->GetBool("IsMove"));  // the stick was let go
    auto* rays = camera->GetSceneObject().GetComponent<TransparentRayComponent>();
    auto* wall = SceneObject::Find("Occluder");
    // The dictionary is keyed by node, so this asks whether the camera's rays are hitting this
    // very wall at the end of the walk.
    ASSERT_TRUE(rays->transparentDic.contains(&wall->GetNode()));
    const auto& mat = wall->GetComponent<engine::Renderer>()->GetSharedMaterials()[0];
    EXPECT_EQ(mat->GetShaderName(), "Custom/OcclusionTransparent");
    EXPECT_LT(mat->GetVector("_Color")->a, 1.0f);
    // The camera followed the hero to the right, and the wall in front of it lets the floor show:
    // drawn opaque, the same frame differs where the wall is.
    EXPECT_GT(camera->GetNode().GetPosition().x, -4.0f);
    // A copy, because the stored colour is overwritten for the comparison picture and put back
    // afterwards.
    const glm::vec4 seeThrough = *mat->GetVector("_Color");
    mat->SetVector("_Color", {seeThrough.r, seeThrough.g, seeThrough.b, 1.0f});
    // No frame is stepped between the picture `after` and this one, so the wall's alpha is the one
    // thing that differs.
    const engine::render::Picture opaque = engine::render::RenderWorld(*camera, 320, 180);
    mat->SetVector("_Color", seeThrough);
    int differ = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) differ += opaque.At(x, y) != after.At(x, y);
    // 320 * 180 / 20 = 2880 pixels, 5% of the picture.
    EXPECT_GT(differ, 320 * 180 / 20) << seeThrough.a;  // the wall covers a good part of the view
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // every mesh and material was found
    // Not earlier, because the scene and the pictures draw with the assets from these bundles.
    for (const auto& load : loads) load->GetBundle()->Unload(true);
    engine::World::Reset();
}

}  // namespace
