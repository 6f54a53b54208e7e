// A level's navigation mesh baked from its fixed colliders, and agents walking the shortest path
// around what stands in the way.
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

class NavMeshSurfaceTest : public test::EngineTest {
protected:
    void TearDown() override {
        NavMesh::SetActive(nullptr);
        test::EngineTest::TearDown();
    }

    static BoxCollider* Box(const char* name, glm::vec3 at, glm::vec3 size) {
        SceneObject* o = SceneObject::Create(name);
        o->GetNode().SetPosition(at);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
};

TEST_F(NavMeshSurfaceTest, AnAgentWalksAroundAWallToItsDestination) {
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    Box("Wall", {0, 1, 0}, {1, 2, 10});  // from z = -5 to 5 across the straight line
    // Neither a trigger nor a moving body is ground: they must not be baked.
    Box("Trigger", {-5, 3, 0}, {2, 0.2f, 2})->SetTrigger(true);
    Box("Crate", {5, 3, -8}, {2, 0.2f, 2})->GetSceneObject().AddComponent<Rigidbody>();
    auto* surface = SceneObject::Create("Navigation")->AddComponent<NavMeshSurface>();
    surface->settings.agentRadius = 0.4f;
    StepFrames(1);  // the surface bakes on its first frame
    ASSERT_NE(surface->GetMesh(), nullptr);
    EXPECT_EQ(NavMesh::GetActive(), surface->GetMesh());
    EXPECT_EQ(surface->GetBakedIndices().size(), 2u * 12u * 3u);  // the floor and the wall

    SceneObject* npc = SceneObject::Create("Npc");
    npc->GetNode().SetPosition({-5, 0, 0});
    auto* agent = npc->AddComponent<NavMeshAgent>();
    agent->SetRadius(0.4f);
    agent->SetSpeed(4);
    ASSERT_TRUE(agent->SetDestination({5, 0, 0}));
    EXPECT_FALSE(agent->IsPathPartial());
    const std::vector<glm::vec3>& path = agent->GetPath();
    ASSERT_GE(path.size(), 3u);  // start, round the end of the wall, goal
    bool rounds = false;
    for (const glm::vec3& corner : path) rounds = rounds || std::abs(corner.z) >= 5.0f;
    EXPECT_TRUE(rounds);
    const float planned = agent->GetRemainingDistance();
    EXPECT_GT(planned, 2 * std::sqrt(25.0f + 25.0f) - 0.5f);  // at least via the wall's end

    int frames = 0;
    while (agent->HasPath() && frames < 600) {
        StepFrames(1, 1.0f / 30);
        ++frames;
        const glm::vec3 p = npc->GetNode().GetPosition();
        ASSERT_FALSE(std::abs(p.x) < 0.5f + 0.3f && std::abs(p.z) < 5.0f)
            << "walked through the wall at frame " << frames;
    }
    const glm::vec3 end = npc->GetNode().GetPosition();
    EXPECT_NEAR(end.x, 5.0f, 0.2f);
    EXPECT_NEAR(end.z, 0.0f, 0.2f);
    // 4 m/s along the planned length: the walk took about that long.
    EXPECT_NEAR(frames / 30.0f, planned / 4.0f, 0.2f);
}

TEST_F(NavMeshSurfaceTest, AnUnreachableGoalIsWalkedTowardsAsFarAsTheMeshGoes) {
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    Box("Island", {20, -0.5f, 0}, {4, 1, 4});
    auto* surface = SceneObject::Create("Navigation")->AddComponent<NavMeshSurface>();
    surface->Bake();
    SceneObject* npc = SceneObject::Create("Npc");
    auto* agent = npc->AddComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->SetDestination({20, 0, 0}));
    EXPECT_TRUE(agent->IsPathPartial());
    EXPECT_LT(agent->GetPath().back().x, 5.0f);
    EXPECT_FALSE(agent->SetDestination({0, 0, 40}));  // off every mesh
    EXPECT_FALSE(agent->HasPath());
}

TEST_F(NavMeshSurfaceTest, ALevelWithNothingToBakeIsAnErrorLineNamingTheSurface) {
    LogCapture log;
    Box("Zone", {0, 0, 0}, {4, 1, 4})->SetTrigger(true);
    auto* surface = SceneObject::Create("Navigation")->AddComponent<NavMeshSurface>();
    surface->where = "Level.scene.json: /objects/1/components/0";
    StepFrames(1);
    EXPECT_EQ(surface->GetMesh(), nullptr);
    EXPECT_EQ(NavMesh::GetActive(), nullptr);
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_NE(
        log.Entries().back().text.find("Level.scene.json: /objects/1/components/0: navigation mesh surface: "
                                       "nothing to bake"),
        std::string::npos)
        << log.Entries().back().text;
    surface->settings.cellSize = 0.001f;
    Box("Huge", {0, -0.5f, 0}, {100, 1, 100});
    EXPECT_THROW(surface->Bake(), NavMeshError);  // a grid beyond the limit is refused before allocating
}

}  // namespace
}  // namespace engine
