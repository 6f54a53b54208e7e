#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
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
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->Id, 7);
    EXPECT_FLOAT_EQ(hero->MoveSpeed, 5.0f);
    EXPECT_TRUE(hero->animator);
    auto* cam = level->GetNode().Find("Camera")->GetSceneObject().GetComponent<TransparentRayComponent>();
    EXPECT_EQ(cam->targetObject.Get(), &hero->GetNode());
    EXPECT_EQ(cam->RayNum, 3);
    auto* spawn = level->GetNode().Find("Spawn")->GetSceneObject().GetComponent<StartPointComponent>();
    EXPECT_EQ(spawn->StartPoints.size(), 2u);
    hero->SetSize(2, 0.5f);
    hero->GetNode().SetPosition({0, 0.05f, 0});
    hero->State.SetMoveDir(1, 0);
    engine::test::EngineTest::StepFrames(20, 0.02f);
    EXPECT_GT(hero->GetNode().GetPosition().x, 0.5f);   // it walked on the floor
    EXPECT_GT(hero->GetNode().GetPosition().y, -0.1f);  // and did not fall through it
}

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
            ADD_FAILURE() << json;
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.GetDocument(), "Arena.scene.json");
            EXPECT_NE(e.GetPlace().find("/components/0/fields/"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
