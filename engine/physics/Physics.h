#pragma once
// The physics world: layers and the layer collision matrix, scene queries, and the contact records
// handed to components. One world per process, stepped at the fixed step (Time::GetFixedDeltaTime)
// from the frame loop's Physics hooks: each step simulates, delivers the step's contact and trigger
// events, and only then runs the components' OnPhysicsStep, so OnPhysicsStep sees the step's result.
// Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;  // valid until the next step or destruction
};

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // points from the other collider towards the receiver
    float separation = 0.0f;
};

// What a receiver learns about a collision with another collider. The contact span lives in a
// buffer the world reuses: copy what you need before the callback returns.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // its body, if it has one
    glm::vec3 relativeVelocity{0.0f};
    std::span<const ContactPoint> contacts;
    SceneObject& GetSceneObject() const;
};

// Implemented by components that want contact events. They are delivered after each step to the
// active and enabled receivers on the collider's own object and, when it is a different object,
// on the object of the body the collider belongs to. Enter fires in the first step the pair
// touches, Stay in each later one, Exit in the first step they no longer touch (not when one side
// is destroyed or disabled). A pair with a trigger on either side gets trigger events only.
class CollisionReceiver {
public:
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

protected:
    ~CollisionReceiver() = default;
};

enum class ForceMode { Force, Impulse };

class Physics {
public:
    static constexpr int kLayerCount = 32;
    static constexpr std::uint32_t kAllLayers = 0xffffffffu;

    // Layer 0 is "Default"; the shell's world uses "Thing" (8), "Entity" (9) and "Obstacle" (10).
    // Unknown names give -1.
    static int NameToLayer(std::string_view name);
    static const std::string& LayerToName(int layer);
    // Names a layer (0..31, else std::out_of_range); an empty name removes it.
    static void SetLayerName(int layer, std::string name);

    // Symmetric; every pair collides until set otherwise. Takes effect from the next step.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    // Hits of the ray from origin along direction (normalised here) up to maxDistance, with colliders
    // on the layers of layerMask, written into `hits` in no particular order. Returns the number
    // written, at most hits.size(); further hits are dropped. Allocates nothing.
    static int RaycastNonAlloc(const glm::vec3& origin, const glm::vec3& direction,
                               std::span<RaycastHit> hits, float maxDistance,
                               std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);
    // The nearest hit, if any.
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance, std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);
    // Like RaycastNonAlloc for a sphere of `radius` swept along the ray; each collider is reported
    // once, at its nearest hit. Colliders the sphere already overlaps at the origin may be missed.
    static int SphereCastNonAlloc(const glm::vec3& origin, float radius, const glm::vec3& direction,
                                  std::span<RaycastHit> hits, float maxDistance,
                                  std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);

    static glm::vec3 GetGravity();
    static void SetGravity(const glm::vec3& gravity);

    // Steps the simulation once by `seconds` and delivers its events; the frame loop calls it with the
    // fixed step. Exposed for tests and tools that drive physics outside the frame loop.
    static void Simulate(float seconds);
    // Steps simulated since start-up (for tests).
    static std::int64_t GetStepCount();
};

}  // namespace engine
