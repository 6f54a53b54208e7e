#pragma once
// A projectile's collision handler: reports hits on entities to the hot-fix code, pushes what it
// hits and damages destructible things. The projectile's own body is frozen, so physics never moves
// it; the hot-fix code does. Main thread, from the physics step's contact events.
#include <cstdint>
#include <functional>

#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "shell/world/ColliderData.h"
#include "shell/world/ThingComponent.h"

class BulletCollider : public engine::Component, public engine::CollisionReceiver {
public:
    static constexpr float kEntityPush = 1000.0f;
    static constexpr float kThingPush = 15.0f;
    static constexpr float kDefaultRadius = 0.25f;

    engine::Handle<engine::Collider> Collision;
    engine::Handle<engine::Rigidbody> Rigidbody;
    // Entity hit: the hit object's Id and the contact point. While empty the handler does nothing.
    std::function<void(std::int32_t, glm::vec3)> onCollisionEnter;
    // Any other hit: the hit object's layer and the contact point.
    std::function<void(std::int32_t, glm::vec3)> onCollisionOtherEnter;
    std::function<void(ThingComponent*)> onThingDestroy;
    engine::Handle<::ColliderData> ColliderData;  // the shooter's side
    float Power = 0.0f;
    std::int32_t Attack = 0;

    // The ColliderData of the hit object or its nearest ancestor, unless it is the bullet's own, of
    // the own group or marked Invalid; nullptr then, and when the bullet's own data is unset.
    ::ColliderData* getColliderData(engine::Collider& col) const;

    void OnCollisionEnter(const engine::Collision& collision) override;

protected:
    void OnCreate() override;
};

// A pickup trigger: reports the number that names whatever enters it.
class DropItemComponent : public engine::Component, public engine::CollisionReceiver {
public:
    std::function<void(std::int32_t)> onTriggerEnter;

    void OnTriggerEnter(engine::Collider& other) override;
};
