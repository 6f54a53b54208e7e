#pragma once
// The movement of one character: pushed by a force along a direction that swings towards the wanted
// one (sliding "ice" movement, the default), or stepped along the navigation mesh when IceForce is 0.
// The hot-fix code sets the direction through State and sizes the character with SetSize; until
// then the collider has no size and the agent is disabled. Main thread only.
#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Animator.h"
#include "shell/world/ColliderData.h"

class CharacterState {
public:
    glm::vec3 MoveDir{0.0f};  // only x and z are set
    bool IsMove = false;
    bool IsAttacking = false;  // suspends movement
    bool IsBack = false;       // cleared by the character once its spin has slowed below 2.5 rad/s
    bool IsRotate = false;     // keeps the current facing while moving

    void SetMoveDir(float x, float z) {
        MoveDir.x = x;
        MoveDir.z = z;
        IsMove = x != 0.0f || z != 0.0f;
    }
};

class CharacterComponent : public ColliderData {
public:
    static constexpr float kMaxSpeed = 25.0f;
    static constexpr float kBackSpinEnd = 2.5f;
    static constexpr float kTurnRate = 8.0f;
    static constexpr float kAgentBaseOffset = -0.03333334f;

    CharacterState State;
    engine::Handle<engine::Rigidbody> Rigidbody;
    engine::Handle<engine::CapsuleCollider> capsuleCollider;
    engine::Handle<engine::Animator> animator;
    float MoveSpeed = 0.0f;
    engine::Handle<engine::NavMeshAgent> NavAgent;
    float IceForce = 800.0f;  // force per unit of speed; 0 selects agent movement
    float IceForceFix = 100.0f;
    float IceAngular = 35.0f;  // turn rate of the velocity towards MoveDir, per second

    // Sizes the collider (centre at half the height) and the agent, and enables the agent.
    void SetSize(float height, float radius);
    // Stops and ends the walk animation; nothing once the character's object is destroyed.
    void StopMove();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;
    void OnPhysicsStep() override;

private:
    void SetAnimatorMove(bool value);
};

// Tags the separate collider of one of a character's body parts.
class CharacterPartsCollider : public engine::Component {
public:
    engine::Handle<CharacterComponent> Character;
    engine::Handle<engine::Collider> Collider;
    engine::Handle<engine::Rigidbody> Rigidbody;
    std::string PartsName;

protected:
    void OnCreate() override;
};
