// Mesh colliders: triangles stay fixed ground even next to a body; a convex one is the hull of its
// vertices and moves with its body.
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

// A cube of side 1 centred on the origin, as a mesh collider takes it.
void CubeMesh(MeshCollider& c) {
    std::vector<glm::vec3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    c.SetMesh(v, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
}

class MeshColliderTest : public test::EngineTest {};

TEST_F(MeshColliderTest, AConvexMeshFallsWithItsBodyOntoATriangleFloor) {
    SceneObject* floor = SceneObject::Create("floor");
    auto* ground = floor->AddComponent<MeshCollider>();
    ground->SetMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2});
    floor->AddComponent<Rigidbody>()->SetKinematic(true);  // a triangle mesh stays fixed anyway

    SceneObject* crate = SceneObject::Create("crate");
    crate->GetNode().SetPosition({0, 2, 0});
    crate->AddComponent<Rigidbody>();
    auto* hull = crate->AddComponent<MeshCollider>();
    hull->SetConvex(true);
    CubeMesh(*hull);
    EXPECT_EQ(hull->GetAttachedRigidbody(), crate->GetComponent<Rigidbody>());
    EXPECT_EQ(ground->GetAttachedRigidbody(), nullptr);

    for (int i = 0; i < 150; ++i) Physics::Simulate(0.02f);
    EXPECT_NEAR(crate->GetNode().GetPosition().y, 0.5f, 0.06f);  // resting on its hull's face
    EXPECT_NEAR(floor->GetNode().GetPosition().y, 0.0f, 1e-6f);

    // Not convex, it would stay behind as fixed geometry while the body fell without it.
    hull->SetConvex(false);
    EXPECT_EQ(hull->GetAttachedRigidbody(), nullptr);
}

}  // namespace
}  // namespace engine
