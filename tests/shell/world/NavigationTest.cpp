// A level document with a navigation surface: baked at load from the level's fixed colliders, an
// agent-mode character (IceForce 0) moves on it and stops at a wall, and the hot-fix code walks an
// NPC around the wall to a point.
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/script/Domain.h"
#include "engine/script/Vectors.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/ObjectDocument.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/script/bindings/WorldBindings.h"
#include "shell/world/CharacterComponent.h"
#include "shell/world/WorldRegistration.h"

namespace {

using engine::SceneObject;

// The floor's top is at y = 0 and reaches 10 each way. The wall fills x from -0.5 to 0.5 and z
// from -5 to 5, which leaves a gap of 5 at either end. The runner at z = 2 and the NPC at z = -2
// therefore both start with the wall between them and +x.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}]},
  {"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "fields": {"size": [1, 2, 10]}}]},
  {"name": "Navigation", "components": [{"type": "NavMeshSurface",
    "fields": {"agentRadius": 0.4, "agentHeight": 2, "agentMaxSlope": 40, "agentMaxClimb": 0.3}}]},
  {"name": "Runner", "position": [-5, 0, 2], "components": [
    {"type": "CharacterComponent", "fields": {"Id": 1, "MoveSpeed": 3, "IceForce": 0}}],
    "children": [{"name": "Model", "components": [{"type": "Animator"}]}]},
  {"name": "Npc", "position": [-5, 0, -2], "components": [{"type": "NavMeshAgent", "fields": {"radius": 0.4, "speed": 3}}]}
]})";

TEST(NavigationTest, AgentModeCharactersAndScriptedWalksUseTheBakedLevelMesh) {
    engine::World::Reset();
    Orn::RegisterWorldComponents();
    engine::LogCapture log;
    const auto doc = engine::ObjectDocument::Parse(kLevel, "Nav.scene.json");
    doc->InstantiateInto(*engine::Scenes::Create("Nav", false));
    engine::FrameLoop::Step(1.0f / 30);  // the surface bakes on its first frame
    ASSERT_NE(engine::NavMesh::GetActive(), nullptr);

    engine::script::Domain domain;
    engine::script::BindVectors(domain);
    AppILRRegister::BindShellClasses(domain);
    Orn::BindWorldClasses(domain);
    // npc is a global because the second chunk below reads it again; the locals end with this
    // chunk. A free path would have two corners, start and goal, so three or more show a detour.
    // The point at z = 50 is far off the floor, whose edge is at 10, and gives an empty path.
    domain.RunText(R"(
assert(engine.NavMesh.HasMesh())
local runner = CharacterComponent.Get(engine.SceneObject.Find("Runner"))
runner:SetSize(2, 0.4)
runner.State:SetMoveDir(1, 0)  -- straight at the wall
npc = engine.NavMeshAgent.Get(engine.SceneObject.Find("Npc"))
local corners = engine.NavMesh.CalculatePath(Vector3(-5, 0, -2), Vector3(5, 0, -2))
assert(#corners >= 3, "the path goes round the wall, got " .. #corners .. " corners")
assert(#engine.NavMesh.CalculatePath(Vector3(0, 0, 50), Vector3(5, 0, -2)) == 0)
assert(engine.NavMesh.WalkTo(npc, Vector3(5, 0, -2)))
)",
                   "@OrnHot/Nav.lua");
    SceneObject* runner = SceneObject::Find("Runner");
    SceneObject* npc = SceneObject::Find("Npc");
    // 300 frames are 10 s. The way round the wall's end is about 12.5 long, a little over 4 s at
    // speed 3, so the NPC has time to spare.
    for (int frame = 0; frame < 300; ++frame) {
        engine::FrameLoop::Step(1.0f / 30);
        const glm::vec3 p = npc->GetNode().GetPosition();
        // 0.8 is the wall's half width of 0.5 plus most of the agent's radius of 0.4; the missing
        // 0.1 is slack for the baked mesh's edge. Past z = 5 in either direction the wall has
        // ended and crossing x = 0 is right.
        ASSERT_FALSE(std::abs(p.x) < 0.8f && std::abs(p.z) < 5.0f) << "the NPC walked through the wall";
    }
    domain.RunText(
        R"(assert(not engine.NavMesh.IsWalking(npc)); assert(engine.NavMesh.RemainingDistance(npc) == 0))");
    EXPECT_NEAR(npc->GetNode().GetPosition().x, 5.0f, 0.2f);
    EXPECT_NEAR(npc->GetNode().GetPosition().z, -2.0f, 0.2f);
    // The runner moved on the mesh and stopped at the wall, its radius short of it.
    const glm::vec3 r = runner->GetNode().GetPosition();
    // It started at -5, so passing -2 proves that it walked.
    EXPECT_GT(r.x, -2.0f);
    // The wall's face is at -0.5 and the radius is 0.4, so the centre should rest near -0.9; the
    // limit of -0.8 leaves 0.1 of tolerance.
    EXPECT_LT(r.x, -0.5f - 0.3f);
    EXPECT_NEAR(r.z, 2.0f, 0.3f);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    engine::World::Reset();
}

TEST(NavigationTest, ASurfaceReaderRefusesImpossibleSettings) {
    Orn::RegisterWorldComponents();
    // Each set has a single bad field, so a missing exception points at one check: four values out
    // of range and one of the wrong type. SCOPED_TRACE prints the set that failed.
    for (const char* fields : {R"({"agentHeight": 0})", R"({"agentMaxSlope": 90})", R"({"cellSize": -1})",
                               R"({"agentRadius": -0.1})", R"({"agentRadius": "wide"})"}) {
        SCOPED_TRACE(fields);
        EXPECT_THROW(engine::ComponentRegistry::Validate("NavMeshSurface", fields), engine::DocumentError);
    }
}

}  // namespace
