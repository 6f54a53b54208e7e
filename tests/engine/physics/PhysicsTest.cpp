/*
 * Each test here builds a small scene of bodies and colliders, moves time on by hand with
 * Physics::Simulate or one FrameLoop::Step, and compares the result with values worked out on
 * paper. Landing, trigger and layer tests read positions or the callbacks a Recorder logged, and
 * query tests read hits from a buffer the caller owns. The settings on Physics are static and
 * shared by the tests, so the fixture undoes the one that would let bodies fall through floors.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

class PhysicsTest : public test::EngineTest {
protected:
    // The ignore flag belongs to no scene object, so the pair that one test switches off is
    // switched on again here after each test, also when an ASSERT ended that test early.
    void TearDown() override {
        Physics::IgnoreLayerCollision(8, 9, false);
        test::EngineTest::TearDown();
    }
    // The size is the full edge length around the centre: a floor at y -0.5 with height 1 has its
    // top at y 0, which the landing tests count on. No Rigidbody is added, so the box stays where
    // it is put.
    static SceneObject* Box(const char* name, glm::vec3 pos, glm::vec3 size, int layer = 0) {
        SceneObject* o = SceneObject::Create(name);
        o->GetNode().SetPosition(pos);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
};

// Logs each callback as one string in the order of arrival, so that a test can compare the whole
// sequence and a repeated or surplus event fails it too.
struct Recorder : Component, CollisionReceiver {
    std::vector<std::string> events;
    std::vector<glm::vec3> points;
    void OnCollisionEnter(const Collision& c) override {
        events.push_back("enter " + c.GetSceneObject().GetName());
        // An enter without contacts adds an event but no point, so the two lists need not have
        // matching indices.
        if (!c.contacts.empty()) points.push_back(c.contacts[0].point);
    }
    void OnCollisionExit(const Collision& c) override {
        events.push_back("exit " + c.GetSceneObject().GetName());
    }
    void OnTriggerEnter(Collider& o) override { events.push_back("trigger " + o.GetSceneObject().GetName()); }
    void OnTriggerExit(Collider& o) override {
        events.push_back("untrigger " + o.GetSceneObject().GetName());
    }
};

TEST_F(PhysicsTest, LayerNamesOfTheGameAndMinusOneForUnknown) {
    EXPECT_EQ(Physics::NameToLayer("Default"), 0);
    EXPECT_EQ(Physics::NameToLayer("Thing"), 8);
    EXPECT_EQ(Physics::NameToLayer("Entity"), 9);
    EXPECT_EQ(Physics::NameToLayer("Obstacle"), 10);
    EXPECT_EQ(Physics::NameToLayer("Water"), -1);
    EXPECT_EQ(Physics::NameToLayer(""), -1);
    // Layer masks such as 1u << 10 have 32 bits, so 31 is the last usable index and 32 must throw.
    EXPECT_THROW(Physics::SetLayerName(32, "x"), std::out_of_range);
}

TEST_F(PhysicsTest, StepsRunInThePhysicsPhaseAtTheFixedStep) {
    const auto before = Physics::GetStepCount();
    FrameLoop::Step(0.1f);  // five fixed steps of 0.02 s
    // The counter runs on between tests, so only the difference is compared.
    EXPECT_EQ(Physics::GetStepCount() - before, 5);
}

TEST_F(PhysicsTest, ForceActsForOneStepAndImpulseAtOnce) {
    SceneObject* o = SceneObject::Create("ball");
    auto* body = o->AddComponent<Rigidbody>();
    o->AddComponent<SphereCollider>();
    body->SetUseGravity(false);
    body->SetMass(2.0f);
    body->AddForce({100, 0, 0});
    Physics::Simulate(0.02f);
    // 100 / 2 is an acceleration of 50, which over 0.02 s gives a velocity of 1; the second step
    // must leave it there.
    EXPECT_NEAR(body->GetVelocity().x, 100.0f / 2.0f * 0.02f, 1e-4f);
    Physics::Simulate(0.02f);  // the force was for one step only
    EXPECT_NEAR(body->GetVelocity().x, 1.0f, 1e-4f);
    body->AddForce({0, 0, 4}, ForceMode::Impulse);
    // An impulse changes the velocity by impulse / mass, 4 / 2 = 2, with no step in between.
    EXPECT_NEAR(body->GetVelocity().z, 2.0f, 1e-4f);
    EXPECT_GT(o->GetNode().GetPosition().x, 0.0f);  // the node follows the body
}

TEST_F(PhysicsTest, DragConstraintsAndSpinLimit) {
    SceneObject* o = SceneObject::Create("ball");
    auto* body = o->AddComponent<Rigidbody>();
    o->AddComponent<SphereCollider>();
    body->SetUseGravity(false);
    body->SetDrag(1.0f);
    body->SetVelocity({10, 0, 0});
    Physics::Simulate(0.02f);
    // One step of drag takes off drag * dt, so 10 becomes 9.8. The tolerance is tight enough to
    // tell this from exponential decay, which would give 9.802.
    EXPECT_NEAR(body->GetVelocity().x, 10.0f * (1 - 0.02f), 1e-3f);
    body->SetConstraints(FreezePositionX);
    body->SetVelocity({5, 5, 0});
    // No step runs after SetVelocity, so the frozen axis has to be cleared by the setter or getter
    // and not by the simulation. The spin limit below is checked the same way.
    EXPECT_FLOAT_EQ(body->GetVelocity().x, 0.0f);
    body->SetMaxAngularVelocity(3.0f);
    body->SetAngularVelocity({0, 10, 0});
    EXPECT_NEAR(glm::length(body->GetAngularVelocity()), 3.0f, 1e-4f);
    EXPECT_THROW(body->SetMass(0.0f), std::invalid_argument);
    EXPECT_THROW(o->GetComponent<SphereCollider>()->SetRadius(-1.0f), std::invalid_argument);
}

TEST_F(PhysicsTest, FallingBodyLandsOnAFloorWithEnterAndContactPoint) {
    Box("floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject* ball = SceneObject::Create("ball");
    ball->GetNode().SetPosition({0, 1, 0});
    auto* rec = ball->AddComponent<Recorder>();
    ball->AddComponent<Rigidbody>();
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    // 100 steps are 2 s: the centre drops from y 1 to 0.5, one radius above the floor, and has
    // time left to settle.
    for (int i = 0; i < 100; ++i) Physics::Simulate(0.02f);
    EXPECT_NEAR(ball->GetNode().GetPosition().y, 0.5f, 0.05f);
    // Resting on the floor must not raise further enters or exits. The ASSERT also ends the test
    // before points[0] is read if nothing was hit.
    ASSERT_EQ(rec->events, std::vector<std::string>{"enter floor"});
    EXPECT_NEAR(rec->points[0].y, 0.0f, 0.05f);
}

TEST_F(PhysicsTest, TriggersReportEntryAndExitAndDoNotBlock) {
    SceneObject* zone = Box("zone", {0, 0, 0}, {2, 2, 2});
    zone->GetComponent<BoxCollider>()->SetTrigger(true);
    auto* rec = zone->AddComponent<Recorder>();
    SceneObject* ball = SceneObject::Create("17");
    ball->GetNode().SetPosition({-3, 0, 0});
    auto* body = ball->AddComponent<Rigidbody>();
    ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
    body->SetUseGravity(false);
    body->SetVelocity({5, 0, 0});
    // 80 steps at speed 5 cover 8 units, from x -3 to 5. The ball touches the zone from x -1.25 to
    // 1.25, so both entry and exit fall within the run.
    for (int i = 0; i < 80; ++i) Physics::Simulate(0.02f);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"trigger 17", "untrigger 17"}));
    EXPECT_NEAR(body->GetVelocity().x, 5.0f, 1e-3f);
}

TEST_F(PhysicsTest, IgnoredLayerPairsPassThrough) {
    Physics::IgnoreLayerCollision(8, 9);
    Box("floor", {0, -0.5f, 0}, {20, 1, 20}, 8);
    SceneObject* ball = SceneObject::Create("ball");
    ball->SetLayer(9);
    ball->GetNode().SetPosition({0, 1, 0});
    ball->AddComponent<Rigidbody>();
    ball->AddComponent<SphereCollider>();
    for (int i = 0; i < 50; ++i) Physics::Simulate(0.02f);
    // The floor's underside is at y -1, so a centre below that has gone right through it.
    EXPECT_LT(ball->GetNode().GetPosition().y, -1.0f);
}

TEST_F(PhysicsTest, RaycastsFillTheCallersBufferByMaskAndCapacity) {
    // The walls stand at z 2, 4, 6 and 8 and are 0.2 thick, so their near faces are at 1.9, 3.9,
    // 5.9 and 7.9. The last one is on layer 10.
    for (int i = 0; i < 4; ++i)
        Box(("wall" + std::to_string(i)).c_str(), {0, 0, 2.0f + 2 * i}, {4, 4, 0.2f}, i < 3 ? 0 : 10);
    Physics::Simulate(0.02f);
    std::array<RaycastHit, 8> hits;
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, hits, 100), 4);
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, hits, 100, 1u), 3);  // layer 0 only
    // A length of 5 reaches the faces at 1.9 and 3.9 but not the one at 5.9.
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, hits, 5), 2);        // length
    // Four walls are in reach, but the count stops at the capacity of the span.
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, std::span(hits).first(2), 100), 2);
    RaycastHit nearest;
    // The direction has length 3 on purpose: the distance must still come out as 1.9 in world
    // units, not as a multiple of the vector.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 3}, nearest, 100));
    EXPECT_EQ(nearest.collider->GetSceneObject().GetName(), "wall0");
    EXPECT_NEAR(nearest.distance, 1.9f, 1e-3f);
    EXPECT_EQ(Physics::SphereCastNonAlloc({0, 0, 0}, 0.5f, {0, 0, 1}, hits, 100, 1u << 10), 1);
    // The distance is how far the sphere's centre travels, so it stops one radius short of the
    // face at 7.9.
    EXPECT_NEAR(hits[0].distance, 7.9f - 0.5f, 1e-2f);
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 0, 0}, hits, 100), 0);  // no direction
}

TEST_F(PhysicsTest, ColliderAddedBeforeTheBodyBecomesItsShape) {
    Box("floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject* o = SceneObject::Create("crate");
    o->GetNode().SetPosition({0, 2, 0});
    auto* box = o->AddComponent<BoxCollider>();
    auto* body = o->AddComponent<Rigidbody>();
    // Checked before any step: adding the body has to pick up the collider that is already there.
    EXPECT_EQ(box->GetAttachedRigidbody(), body);
    for (int i = 0; i < 100; ++i) Physics::Simulate(0.02f);
    EXPECT_NEAR(o->GetNode().GetPosition().y, 0.5f, 0.05f);
    // Only the body is destroyed. The collider lives on and must drop its pointer to it.
    SceneObject::DestroyImmediate(body);
    EXPECT_EQ(box->GetAttachedRigidbody(), nullptr);
}

}  // namespace
}  // namespace engine
