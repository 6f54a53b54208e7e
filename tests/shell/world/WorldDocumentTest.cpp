/*
 * Builds scenes from JSON text and checks both what the parser accepts and what it refuses. Valid
 * documents go through ObjectDocument::Parse and then Instantiate, after which the tests look up
 * nodes by name and read the components' fields. Bad fields have to stop a document with an error
 * that carries its place, while assets that are not loaded only cost error lines. The fixture
 * registers the world components before each test, since the documents name component types as
 * strings.
 */
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/ObjectDocument.h"
#include "shell/world/BulletCollider.h"
#include "shell/world/CharacterComponent.h"
#include "shell/world/TransparentRayComponent.h"
#include "shell/world/WorldRegistration.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::DocumentError;
using engine::ObjectDocument;
using engine::SceneObject;

class WorldDocumentTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        engine::test::EngineTest::SetUp();
        Orn::RegisterWorldComponents();
    }
};

// Covers the whole path from text to moving objects: numbers, vectors, lists and references
// between objects have to arrive in the components, and the built level then has to carry a
// walking character.
TEST_F(WorldDocumentTest, LevelTemplateBuildsAWorkingWorld) {
    const auto doc = ObjectDocument::Parse(R"({"name": "Level", "children": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
          {"type": "BoxCollider", "fields": {"size": [100, 1, 100]}},
          {"type": "Renderer", "fields": {"size": [20, 1, 20], "color": [0.4, 0.6, 0.3, 1]}}]},
        {"name": "Hero", "layer": 9, "components": [
          {"type": "Animator"},
          {"type": "CharacterComponent", "fields": {"Id": 7, "Group": 1, "MoveSpeed": 5}}]},
        {"name": "Camera", "position": [0, 6, -10], "components": [
          {"type": "Camera", "fields": {"main": true, "fieldOfView": 50}},
          {"type": "CameraFollowComponent", "fields": {"target": {"ref": "Hero"}}},
          {"type": "TransparentRayComponent", "fields": {"targetObject": {"ref": "Hero"}, "RayNum": 3}}]},
        {"name": "Spawn", "components": [{"type": "StartPointComponent",
          "fields": {"BossPoint": [1, 0, 9], "StartPoints": [[0, 0, 1], [2, 0, 1]]}}]}]})",
                                           "Level.json");
    SceneObject* level = doc->Instantiate();
    auto* hero = level->GetNode().Find("Hero")->GetSceneObject().GetComponent<CharacterComponent>();
    // A fatal check, because the following lines read through this pointer.
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->Id, 7);
    EXPECT_FLOAT_EQ(hero->MoveSpeed, 5.0f);
    EXPECT_TRUE(hero->animator);
    auto* cam = level->GetNode().Find("Camera")->GetSceneObject().GetComponent<TransparentRayComponent>();
    // The reference by name must end at the very node of this level's Hero, hence the comparison
    // of addresses.
    EXPECT_EQ(cam->targetObject.Get(), &hero->GetNode());
    EXPECT_EQ(cam->RayNum, 3);
    auto* spawn = level->GetNode().Find("Spawn")->GetSceneObject().GetComponent<StartPointComponent>();
    EXPECT_EQ(spawn->StartPoints.size(), 2u);
    hero->SetSize(2, 0.5f);
    // The Floor box is 1 high around y -0.5, which puts its top at y 0, so the hero starts 0.05
    // above it.
    hero->GetNode().SetPosition({0, 0.05f, 0});
    hero->State.SetMoveDir(1, 0);
    // 20 frames of 0.02 s are 0.4 s. At a MoveSpeed of 5 per second that is at most 2 units, so
    // the limit of 0.5 below leaves room for a slow start.
    engine::test::EngineTest::StepFrames(20, 0.02f);
    EXPECT_GT(hero->GetNode().GetPosition().x, 0.5f);   // it walked on the floor
    EXPECT_GT(hero->GetNode().GetPosition().y, -0.1f);  // and did not fall through it
}

// Each document has exactly one component with one bad field, so the reported place must lie under
// /components/0/fields/ whichever type is at fault.
TEST_F(WorldDocumentTest, BadWorldFieldsFailTheDocumentWithTheirPlace) {
    const char* bad[] = {
        R"({"name": "A", "components": [{"type": "BoxCollider", "fields": {"size": [1, -2, 1]}}]})",
        R"({"name": "A", "components": [{"type": "SphereCollider", "fields": {"radius": -1}}]})",
        R"({"name": "A", "components": [{"type": "Renderer", "fields": {"shader": "Custom/Nope"}}]})",
        R"({"name": "A", "components": [{"type": "Camera", "fields": {"fieldOfView": 200}}]})",
        R"({"name": "A", "components": [{"type": "Rigidbody", "fields": {"mass": 0}}]})",
        R"({"name": "A", "components": [{"type": "ThingComponent", "fields": {"HP": 1.5}}]})",
    };
    for (const char* json : bad) {
        try {
            ObjectDocument::Parse(json, "Arena.scene.json");
            // Reached only when Parse accepted the document. The failure is not fatal, so the
            // remaining documents are still tried.
            ADD_FAILURE() << json;
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.GetDocument(), "Arena.scene.json");
            EXPECT_NE(e.GetPlace().find("/components/0/fields/"), std::string::npos) << e.what();
        }
    }
}

}  // namespace

namespace {

// A level whose mesh and material bundles are not loaded still builds: each missing asset is one
// error line naming the document and the field, the renderer draws with an empty slot and the
// collider stays empty.
TEST_F(WorldDocumentTest, MissingBundleMeshesAndMaterialsAreOneErrorLineEach) {
    // The capture has to exist before the level is built, because building is what logs the
    // missing assets.
    engine::LogCapture log;
    const auto doc = engine::ObjectDocument::Parse(R"({"name": "Level", "children": [
        {"name": "Ramp", "components": [{"type": "MeshCollider", "fields": {"mesh": "Ramp"}},
          {"type": "Renderer", "fields": {"shape": "Mesh", "mesh": "Ramp", "materials": ["Brick"]}}]}]})",
                                                   "Level.json");
    engine::SceneObject* level = doc->Instantiate();
    engine::SceneObject& ramp = level->GetNode().Find("Ramp")->GetSceneObject();
    auto* renderer = ramp.GetComponent<engine::Renderer>();
    EXPECT_EQ(renderer->mesh, nullptr);
    // The missing material keeps its place in the list as null. The size is a fatal check since
    // element 0 is read next.
    ASSERT_EQ(renderer->GetSharedMaterials().size(), 1u);
    EXPECT_EQ(renderer->GetSharedMaterials()[0], nullptr);
    EXPECT_TRUE(ramp.GetComponent<engine::MeshCollider>()->GetIndices().empty());
    // The three lines are the collider's mesh, the renderer's mesh and the renderer's material.
    // Ramp is asked for by two components and is reported for each of them.
    ASSERT_EQ(log.Count(engine::LogLevel::Error), 3u);
    EXPECT_TRUE(log.Contains(
        engine::LogLevel::Error,
        "Level.json: /children/0/components/0/fields/mesh: mesh \"Ramp\": bundle \"meshes/ramp\" "
        "is not loaded"));
    // A material's place ends at the fields object, while a mesh's place above goes down to the
    // field itself.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Level.json: /children/0/components/1/fields: material \"Brick\": bundle "
                             "\"materials/brick\" is not loaded"));
    // Drawing it does not fail for the missing pieces.
    EXPECT_NO_THROW(StepFrames(1));
}

TEST_F(WorldDocumentTest, RendererFieldsAreCheckedBeforeAnyBundleIsAsked) {
    // Among the refused sets are shape Mesh without a mesh, a mesh without that shape, materials
    // together with a color, an empty material name, a plain string where a list belongs and an
    // unknown shape. Validate gets only the type name and the field text, so no object is built.
    for (const char* fields : {R"({"material": "Demo"})", R"({"shape": "Mesh"})", R"({"mesh": "Ramp"})",
                               R"({"materials": ["Brick"], "color": [1, 0, 0, 1]})", R"({"materials": [""]})",
                               R"({"materials": "Brick"})", R"({"shape": "Cone"})"}) {
        // All cases share one expectation line, so the trace is what tells which field set failed.
        SCOPED_TRACE(fields);
        EXPECT_THROW(engine::ComponentRegistry::Validate("Renderer", fields), engine::DocumentError);
    }
    EXPECT_THROW(engine::ComponentRegistry::Validate("MeshCollider", "{}"), engine::DocumentError);
}

}  // namespace
