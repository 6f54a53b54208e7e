/*
 * Moves a character by setting its State and stepping the frame loop by hand, then reads back the
 * body's velocity, the node's pose and the animator's IsMove flag. With ice force the character
 * pushes its Rigidbody; with IceForce 0 it displaces itself over the active navigation mesh. A
 * push shows one frame late, because a frame queues the force and the next physics step applies
 * it, so reading a pushed speed takes two frames or one extra bare step.
 */
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Physics.h"
#include "shell/world/CharacterComponent.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::FrameLoop;
using engine::SceneObject;

constexpr float kStep = 0.02f;  // one frame of exactly one physics step

class CharacterTest : public engine::test::EngineTest {
protected:
    // A floating character (gravity off, so that only its own force moves it), sized 2 x 0.5.
    CharacterComponent* MakeCharacter(bool withAnimator = true) {
        SceneObject* o = SceneObject::Create("hero");
        if (withAnimator) {
            // The model goes in before the CharacterComponent, which already has its animator
            // right after AddComponent.
            SceneObject* model = SceneObject::Create("model", &o->GetNode());
            model->AddComponent<engine::Animator>();
        }
        auto* c = o->AddComponent<CharacterComponent>();
        c->Rigidbody->SetUseGravity(false);
        // Needed before any movement: until SetSize the capsule has zero radius and height and the
        // agent is disabled.
        c->SetSize(2.0f, 0.5f);
        return c;
    }
    static float Speed(CharacterComponent* c) { return glm::length(c->Rigidbody->GetVelocity()); }
};

TEST_F(CharacterTest, CreationSetsUpBodyColliderAgentAndAnimator) {
    SceneObject* o = SceneObject::Create("hero");
    SceneObject::Create("model", &o->GetNode())->AddComponent<engine::Animator>();
    auto* c = o->AddComponent<CharacterComponent>();
    ASSERT_TRUE(c->Rigidbody && c->capsuleCollider && c->NavAgent && c->animator);
    EXPECT_FALSE(c->Rigidbody->IsKinematic());
    EXPECT_FLOAT_EQ(c->Rigidbody->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(c->Rigidbody->GetDrag(), 1.0f);
    EXPECT_FLOAT_EQ(c->Rigidbody->GetAngularDrag(), 2.0f);
    EXPECT_FLOAT_EQ(c->Rigidbody->GetMaxAngularVelocity(), 30.0f);
    EXPECT_FLOAT_EQ(c->Rigidbody->GetMaxDepenetrationVelocity(), 3.0f);
    EXPECT_EQ(c->Rigidbody->GetConstraints(), engine::FreezeNone);
    EXPECT_FLOAT_EQ(c->capsuleCollider->GetRadius(), 0.0f);
    EXPECT_FLOAT_EQ(c->capsuleCollider->GetHeight(), 0.0f);
    EXPECT_FALSE(c->NavAgent->IsEnabled());

    c->SetSize(2.0f, 0.5f);
    // The centre sits at half the height, 2 / 2 = 1, so the capsule stands on the node's origin.
    EXPECT_EQ(c->capsuleCollider->GetCenter(), glm::vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(c->capsuleCollider->GetHeight(), 2.0f);
    EXPECT_TRUE(c->NavAgent->IsEnabled());
    EXPECT_FLOAT_EQ(c->NavAgent->GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(c->NavAgent->GetHeight(), 2.0f);
    EXPECT_FLOAT_EQ(c->NavAgent->GetBaseOffset(), -0.03333334f);

    c->SetEnabled(false);
    EXPECT_FALSE(c->capsuleCollider->IsEnabled());
    c->SetEnabled(true);
    EXPECT_TRUE(c->capsuleCollider->IsEnabled());
}

TEST_F(CharacterTest, PushesWithMoveSpeedTimesIceForcePlusFix) {
    CharacterComponent* c = MakeCharacter();
    c->MoveSpeed = 5.0f;
    // A heavy body keeps the first step's velocity small enough to read the force from it.
    c->Rigidbody->SetMass(1000.0f);
    c->State.SetMoveDir(0.6f, 0.8f);
    FrameLoop::Step(kStep);  // the frame queues the force
    FrameLoop::Step(kStep);  // the step applies it
    const glm::vec3 v = c->Rigidbody->GetVelocity();
    // The force is 5 * 800 + 100 = 4100; on a mass of 1000 for 0.02 s it gives 0.082 m/s.
    EXPECT_NEAR(glm::length(v), 4100.0f / 1000.0f * kStep, 1e-3f);
    EXPECT_NEAR(v.x / glm::length(v), 0.6f, 1e-3f);  // at rest the swing starts along MoveDir
    EXPECT_TRUE(c->animator->GetBool("IsMove"));
}

TEST_F(CharacterTest, SpeedNeverExceeds25AfterAStep) {
    CharacterComponent* c = MakeCharacter();
    c->MoveSpeed = 5.0f;
    c->State.SetMoveDir(1.0f, 0.0f);
    float top = 0;
    // With mass 1, the same force of 4100 would add 82 m/s in one step, so the limit is at work
    // from the first push. The run lasts 1.2 s and turns halfway.
    for (int i = 0; i < 60; ++i) {
        if (i == 30) c->State.SetMoveDir(0.0f, -1.0f);  // a turn: the velocity swings and slides
        FrameLoop::Step(kStep);
        EXPECT_LE(Speed(c), 25.0f + 1e-3f) << "frame " << i;
        top = std::max(top, Speed(c));
    }
    // Proves that the limit was really reached; a character that hardly moved would pass the loop
    // too.
    EXPECT_NEAR(top, 25.0f, 1e-3f);
    // The second argument of SetMoveDir is world z, so after the turn the body has to travel
    // towards -z.
    EXPECT_LT(c->Rigidbody->GetVelocity().z, 0.0f);
}

TEST_F(CharacterTest, TurnsTowardsMoveDirUnlessIsRotate) {
    CharacterComponent* c = MakeCharacter();
    c->MoveSpeed = 1.0f;
    // With IsRotate set, the component leaves the node's rotation alone but still pushes the body.
    c->State.IsRotate = true;
    c->State.SetMoveDir(1.0f, 0.0f);
    engine::test::EngineTest::StepFrames(10, kStep);
    const glm::vec3 forward = c->GetNode().GetRotation() * glm::vec3(0, 0, 1);
    EXPECT_NEAR(forward.z, 1.0f, 1e-3f);
    EXPECT_GT(c->Rigidbody->GetVelocity().x, 0.0f);  // it moved without turning

    c->State.IsRotate = false;
    engine::test::EngineTest::StepFrames(30, kStep);
    const glm::vec3 turned = c->GetNode().GetRotation() * glm::vec3(0, 0, 1);
    // An x of 0.95 means that forward is within about 18 degrees of +x after 0.6 s of turning.
    EXPECT_GT(turned.x, 0.95f);
}

TEST_F(CharacterTest, IsBackEndsOnTheFirstFrameTheSpinIsBelowTwoAndAHalf) {
    CharacterComponent* c = MakeCharacter();
    c->MoveSpeed = 1.0f;
    c->State.IsRotate = true;  // keeps the node still, so that the spin is the body's alone
    c->State.SetMoveDir(1.0f, 0.0f);
    FrameLoop::Step(kStep);
    c->Rigidbody->SetAngularVelocity({0, 3, 0});
    c->State.IsBack = true;
    int frames = 0;
    // Each pass takes two physics steps, one inside the frame and one bare. Angular drag 2 removes
    // about 4% per 0.02 s step, so 3 rad/s falls below 2.5 after about five steps. The limit of 50
    // ends the loop if the flag is never cleared.
    while (c->State.IsBack && frames < 50) {
        const float before = Speed(c);
        FrameLoop::Step(kStep);
        ++frames;
        // Must be read before the bare step below, which slows the spin further, so that it is
        // compared with the flag the same frame left.
        const float spin = glm::length(c->Rigidbody->GetAngularVelocity());
        // Read the queued force back: one more bare step speeds the body up only if it was pushed.
        const float now = Speed(c);
        engine::Physics::Simulate(kStep);
        const bool pushed = Speed(c) > now;
        if (c->State.IsBack) {
            EXPECT_GE(spin, 2.5f);
            EXPECT_TRUE(pushed) << "frame " << frames;
        } else {
            EXPECT_LT(spin, 2.5f);
            EXPECT_FALSE(pushed) << "the clearing frame skips the movement";
        }
        (void)before;
    }
    EXPECT_FALSE(c->State.IsBack);
    EXPECT_GT(frames, 1);  // 3 rad/s lasted a few frames under angular drag 2
}

TEST_F(CharacterTest, SetMoveDirZeroKeepsWalkAnimationStopMoveEndsIt) {
    CharacterComponent* c = MakeCharacter();
    c->MoveSpeed = 1.0f;
    c->State.SetMoveDir(1.0f, 0.0f);
    EXPECT_TRUE(c->State.IsMove);
    FrameLoop::Step(kStep);
    // A zero direction clears IsMove in the State, but the animator's flag stays set through the
    // next frame. Ending the walk animation takes StopMove.
    c->State.SetMoveDir(0.0f, 0.0f);
    EXPECT_FALSE(c->State.IsMove);
    FrameLoop::Step(kStep);
    EXPECT_TRUE(c->animator->GetBool("IsMove"));
    c->State.SetMoveDir(0.0f, 1.0f);
    c->StopMove();
    EXPECT_FALSE(c->State.IsMove);
    EXPECT_EQ(c->State.MoveDir, glm::vec3(0));
    EXPECT_FALSE(c->animator->GetBool("IsMove"));

    c->State.SetMoveDir(1.0f, 0.0f);
    // Destroy leaves the object in memory until the frame ends, so c may still be used below as
    // long as no frame is stepped.
    SceneObject::Destroy(&c->GetSceneObject());
    c->StopMove();  // a destroyed character is left alone
    EXPECT_TRUE(c->State.IsMove);
}

TEST_F(CharacterTest, AttackingSuspendsMovement) {
    CharacterComponent* c = MakeCharacter();
    c->MoveSpeed = 5.0f;
    c->State.IsAttacking = true;
    c->State.SetMoveDir(1.0f, 0.0f);
    // Two frames are enough for a push to show, so a speed of zero after five means that no force
    // was queued.
    engine::test::EngineTest::StepFrames(5, kStep);
    EXPECT_FLOAT_EQ(Speed(c), 0.0f);
    EXPECT_FALSE(c->animator->GetBool("IsMove"));
}

TEST_F(CharacterTest, AgentModeDisplacesByMoveDirTimesFrameTimeTimesSpeed) {
    const float h = 20;
    std::vector<glm::vec3> v{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    // Both triangles are wound so that their normals point up, making a walkable 40 x 40 square
    // around the origin.
    std::vector<std::uint32_t> idx{0, 2, 1, 0, 3, 2};
    engine::NavMesh mesh = engine::NavMesh::Build(v, idx);
    engine::NavMesh::SetActive(&mesh);
    CharacterComponent* c = MakeCharacter();
    // Zero ice force is what switches the character from pushing its body to moving by the agent.
    c->IceForce = 0.0f;
    c->MoveSpeed = 4.0f;
    c->State.IsRotate = true;
    c->State.SetMoveDir(1.0f, 0.0f);
    const float x0 = c->GetNode().GetPosition().x;
    FrameLoop::Step(kStep);
    // 4 * 0.02 = 0.08, already in the first frame: agent mode has no queued force to wait for.
    EXPECT_NEAR(c->GetNode().GetPosition().x - x0, 0.08f, 1e-4f);
    EXPECT_FLOAT_EQ(Speed(c), 0.0f);  // no force in agent mode
    // The active mesh is a local passed by address, so it is deactivated before it goes out of
    // scope. The checks above are EXPECTs, which let control reach this line even when they fail.
    engine::NavMesh::SetActive(nullptr);
}

TEST_F(CharacterTest, MissingAnimatorIsReportedNotFatal) {
    CharacterComponent* c = MakeCharacter(false);
    EXPECT_FALSE(c->animator);
    c->MoveSpeed = 1.0f;
    c->State.SetMoveDir(1.0f, 0.0f);
    // The frame and StopMove both set the animator's IsMove flag in the other tests; here they
    // have to get through without an animator.
    FrameLoop::Step(kStep);
    c->StopMove();
    EXPECT_FALSE(c->State.IsMove);
}

}  // namespace
