/*
 * Moves one character along the wanted direction held in its State. Creation finds or adds the
 * body, capsule and navigation agent, leaving the capsule without size and the agent off until
 * SetSize is called. While the character moves, the frame step turns its node towards the
 * direction, then either steps the agent or pushes the body, depending on IceForce. The physics
 * step caps the speed those pushes build up.
 */
#include "shell/world/CharacterComponent.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "shell/world/WorldMath.h"

namespace {

template <class T>
T* FindOrAdd(engine::SceneObject& o) {
    if (T* found = o.GetComponent<T>()) return found;
    return o.AddComponent<T>();
}

}  // namespace

void CharacterComponent::OnCreate() {
    State = CharacterState{};
    engine::SceneObject& o = GetSceneObject();
    // A component already on the object is reused, but the settings below replace the ones it came
    // with.
    engine::Rigidbody* body = FindOrAdd<engine::Rigidbody>(o);
    body->SetKinematic(false);
    body->SetMass(1.0f);
    body->SetDrag(1.0f);
    body->SetAngularDrag(2.0f);
    body->SetMaxAngularVelocity(30.0f);
    body->SetMaxDepenetrationVelocity(3.0f);
    body->SetConstraints(engine::FreezeNone);
    Rigidbody = body;
    animator = o.GetComponentInChildren<engine::Animator>(true);
    if (!animator)
        engine::Log::Error(
            "CharacterComponent on \"" + o.GetName() +
            "\" has no animation controller on its object or below; the walk animation is not driven");
    engine::CapsuleCollider* capsule = FindOrAdd<engine::CapsuleCollider>(o);
    capsule->SetRadius(0.0f);
    capsule->SetHeight(0.0f);
    capsuleCollider = capsule;
    engine::NavMeshAgent* agent = FindOrAdd<engine::NavMeshAgent>(o);
    agent->SetEnabled(false);
    NavAgent = agent;
}

void CharacterComponent::OnEnable() {
    if (capsuleCollider) capsuleCollider->SetEnabled(true);
}

void CharacterComponent::OnDisable() {
    if (capsuleCollider) capsuleCollider->SetEnabled(false);
}

void CharacterComponent::SetSize(float height, float radius) {
    if (capsuleCollider) {
        capsuleCollider->SetHeight(height);
        capsuleCollider->SetRadius(radius);
        // Half the height puts the capsule's foot at the object's origin: a height of 1.8 gives a
        // centre at y 0.9.
        capsuleCollider->SetCenter({0.0f, height * 0.5f, 0.0f});
    }
    if (NavAgent) {
        NavAgent->SetEnabled(true);
        NavAgent->SetRadius(radius);
        NavAgent->SetHeight(height);
        NavAgent->SetBaseOffset(kAgentBaseOffset);
    }
}

void CharacterComponent::StopMove() {
    if (IsDestroyed() || GetSceneObject().IsDestroyed()) return;
    // A zero direction also clears IsMove, which ends the pushes in OnFrame. The body's velocity
    // is left alone, so a sliding character coasts on against its drag.
    State.SetMoveDir(0.0f, 0.0f);
    SetAnimatorMove(false);
}

void CharacterComponent::SetAnimatorMove(bool value) {
    if (animator) animator->SetBool("IsMove", value);
}

void CharacterComponent::OnFrame() {
    const float dt = engine::Time::GetDeltaTime();
    if (State.IsBack) {
        if (!Rigidbody || glm::length(Rigidbody->GetAngularVelocity()) < kBackSpinEnd) {
            State.IsBack = false;
            return;
        }
    }
    if (!State.IsMove || State.IsAttacking) return;
    const glm::vec3 dir = State.MoveDir;
    engine::Node& node = GetNode();
    // For a zero direction LookRotation returns identity, which would turn the character to face
    // +z.
    if (!State.IsRotate && (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f))
        node.SetRotation(
            Orn::detail::Nlerp(node.GetRotation(), Orn::detail::LookRotation(dir), dt * kTurnRate));
    if (IceForce == 0.0f) {
        if (NavAgent) NavAgent->Move(dir * dt * MoveSpeed);
    } else if (Rigidbody) {
        // The swing supplies just a direction, since v is normalised before use. With MoveSpeed 5
        // and the default ice values the push is 5 * 800 + 100 = 4100.
        glm::vec3 v = Orn::detail::SlerpVector(Rigidbody->GetVelocity(), dir, dt * IceAngular);
        // At rest with dt 0 the swing has no direction yet: push along the wanted one.
        if (glm::length(v) < 1e-6f) v = dir;
        if (glm::length(v) >= 1e-6f)
            Rigidbody->AddForce(glm::normalize(v) * (MoveSpeed * IceForce + IceForceFix),
                                engine::ForceMode::Force);
    }
    SetAnimatorMove(true);
}

void CharacterComponent::OnPhysicsStep() {
    if (!Rigidbody) return;
    const glm::vec3 v = Rigidbody->GetVelocity();
    const float speed = glm::length(v);
    // Scaling keeps the direction: a speed of 50 is halved to 25. The test also keeps a zero speed
    // out of the division.
    if (speed > kMaxSpeed) Rigidbody->SetVelocity(v * (kMaxSpeed / speed));
}

void CharacterPartsCollider::OnCreate() {
    Collider = GetSceneObject().GetComponent<engine::Collider>();
    Rigidbody = GetSceneObject().GetComponent<engine::Rigidbody>();
}
