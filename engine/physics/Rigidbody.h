#pragma once
// A simulated body. Colliders on the same scene object become its shape; colliders elsewhere are
// fixed or moved by their nodes. While the body is dynamic the simulation owns its node's world
// position and rotation; moving the node from code teleports the body at the next step.
// Main thread only. Setters with a negative or non-finite value throw std::invalid_argument.
#include <cstdint>
#include <memory>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/physics/Physics.h"

namespace engine {

namespace detail {
struct BodyState;
struct PhysicsWorldAccess;
}  // namespace detail

enum RigidbodyConstraints : std::uint32_t {
    FreezeNone = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float GetMass() const { return mass; }
    void SetMass(float value);  // > 0
    // Fraction of velocity lost per second, applied each step as v *= max(0, 1 - drag * dt).
    float GetDrag() const { return drag; }
    void SetDrag(float value);
    float GetAngularDrag() const { return angularDrag; }
    void SetAngularDrag(float value);
    // Radians per second; the spin is limited to this after every step.
    float GetMaxAngularVelocity() const { return maxAngularVelocity; }
    void SetMaxAngularVelocity(float value);
    // Kept for authored content. Bullet resolves penetration with split impulses, which never add
    // real velocity, so the value is stored but not needed to cap pushes out of overlaps.
    float GetMaxDepenetrationVelocity() const { return maxDepenetrationVelocity; }
    void SetMaxDepenetrationVelocity(float value);
    std::uint32_t GetConstraints() const { return constraints; }
    void SetConstraints(std::uint32_t value);
    bool IsKinematic() const { return kinematic; }
    void SetKinematic(bool value);
    bool GetUseGravity() const { return useGravity; }
    void SetUseGravity(bool value);

    glm::vec3 GetVelocity() const;
    void SetVelocity(const glm::vec3& value);
    glm::vec3 GetAngularVelocity() const;
    void SetAngularVelocity(const glm::vec3& value);

    // Force: acts during the next step only (call it every frame for a continuous push).
    // Impulse: changes the velocity at once by impulse / mass. Ignored while kinematic.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend struct detail::PhysicsWorldAccess;
    std::unique_ptr<detail::BodyState> state;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    float maxAngularVelocity = 7.0f;
    float maxDepenetrationVelocity = 1e32f;
    std::uint32_t constraints = FreezeNone;
    bool kinematic = false;
    bool useGravity = true;
};

}  // namespace engine
