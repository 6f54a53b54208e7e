/*
 * Builds a small flat navigation mesh from raw triangles, makes it the active one and checks how
 * an agent on a scene object moves over it. The mesh is a local of each test while the active mesh
 * is a global pointer, so it has to be set before an agent can move and cleared again afterwards.
 * Movement is read back from the object's node, since the agent moves the object itself.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

// A flat square floor of side `size` centred at the origin, two triangles.
NavMesh Floor(float size) {
    const float h = size / 2;
    std::vector<glm::vec3> v{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    // Both triangles share the diagonal from corner 0 to corner 2 and are wound so that their
    // normals point up (+y); keep that order when changing the corners.
    std::vector<std::uint32_t> i{0, 2, 1, 0, 3, 2};
    return NavMesh::Build(v, i);
}

class NavMeshTest : public test::EngineTest {
protected:
    void TearDown() override {
        // SetActive was given the address of a mesh local to the test body, so the pointer must
        // not carry over into the next test.
        NavMesh::SetActive(nullptr);
        test::EngineTest::TearDown();
    }
};

TEST_F(NavMeshTest, AgentSlidesAlongTheSurfaceAndStopsAtItsEdge) {
    NavMesh mesh = Floor(10);
    NavMesh::SetActive(&mesh);
    SceneObject* o = SceneObject::Create("walker");
    auto* agent = o->AddComponent<NavMeshAgent>();
    agent->SetRadius(0.3f);
    ASSERT_TRUE(agent->IsOnNavMesh());
    ASSERT_TRUE(agent->Move({0.08f, 0, 0}));
    EXPECT_NEAR(o->GetNode().GetPosition().x, 0.08f, 1e-4f);
    EXPECT_NEAR(o->GetNode().GetPosition().y, 0.0f, 0.15f);  // within a cell height or so
    // A move far past the edge still counts as a move and is cut short. The floor runs from -5 to
    // 5, and the radius of 0.3 puts the expected stop near 4.7, inside the bounds checked below.
    ASSERT_TRUE(agent->Move({20, 0, 0}));
    EXPECT_LT(o->GetNode().GetPosition().x, 5.0f);  // the floor ends (less the agent radius)
    EXPECT_GT(o->GetNode().GetPosition().x, 4.0f);
}

TEST_F(NavMeshTest, DisabledOrOffMeshAgentsDoNotMove) {
    NavMesh mesh = Floor(10);
    SceneObject* o = SceneObject::Create("walker");
    auto* agent = o->AddComponent<NavMeshAgent>();
    EXPECT_FALSE(agent->Move({1, 0, 0}));  // no active mesh
    NavMesh::SetActive(&mesh);
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->Move({1, 0, 0}));
    agent->SetEnabled(true);
    o->GetNode().SetPosition({50, 0, 50});  // start point the mesh does not cover
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_FALSE(agent->Move({1, 0, 0}));
    // A refused move must leave the position exactly as it was, hence the comparison without a
    // tolerance.
    EXPECT_EQ(o->GetNode().GetPosition(), glm::vec3(50, 0, 50));
}

TEST_F(NavMeshTest, BadGeometryIsRefused) {
    std::vector<glm::vec3> v{{0, 0, 0}, {1, 0, 0}};
    // Two indices do not make a triangle, and in the next case index 5 points past the two
    // vertices.
    EXPECT_THROW(NavMesh::Build(v, std::vector<std::uint32_t>{0, 1}), NavMeshError);
    EXPECT_THROW(NavMesh::Build(v, std::vector<std::uint32_t>{0, 1, 5}), NavMeshError);
}

}  // namespace
}  // namespace engine
