#pragma once
// Internal to engine/physics: the Bullet world behind the static facade and the per-component state.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/FrameLoop.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace engine::detail {

inline btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

// btCollisionObject user index: what its user pointer is.
inline constexpr int kFixedTag = 1;  // a Collider
inline constexpr int kBodyTag = 2;   // a Rigidbody

struct ColliderState {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;  // mesh colliders: the triangles' view
    std::unique_ptr<btCollisionObject> fixed;              // when not part of a body
    Rigidbody* body = nullptr;                             // when part of a body
    btTransform lastPose = btTransform::getIdentity();     // fixed colliders: pose at the last step
    bool inWorld = false;
};

struct BodyState {
    std::unique_ptr<btRigidBody> body;
    btCompoundShape compound{true, 4};
    btEmptyShape empty;
    std::vector<Collider*> parts;
    glm::vec3 lastPosition{0.0f};  // the pose written to the node after the last step
    glm::quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
    btMatrix3x3 lastBasis = btMatrix3x3::getIdentity();  // the simulation's orientation behind it
    bool inWorld = false;
};

struct PairKey {
    Collider* a;  // ordered by address
    Collider* b;
    Handle<Collider> ha, hb;
    bool trigger;
    std::int32_t event = -1;  // its collision event this step, if any
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};

enum class EventKind : std::uint8_t { Enter, Stay, Exit };

struct PendingEvent {
    Handle<Collider> a, b;
    EventKind kind;
    bool trigger;
    bool dropped = false;  // a second manifold of a pair already reported (compound parts)
    std::uint32_t contactOffset, contactCount;  // contacts as seen from a
};

struct WorldImpl {
    WorldImpl();
    ~WorldImpl();

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btOverlapFilterCallback> filter;

    std::array<std::string, Physics::kLayerCount> layerNames;
    std::array<std::uint32_t, Physics::kLayerCount> layerMasks;  // bit b of [a]: a collides with b
    std::vector<Collider*> fixedColliders;
    std::vector<Rigidbody*> bodies;
    std::vector<PairKey> previousPairs, currentPairs;
    std::vector<PendingEvent> events;
    std::vector<ContactPoint> contacts, flipped;
    std::int64_t steps = 0;
    float stepSeconds = 0.02f;
    HookId hook = 0;
};

// The one world, made on first use; its step hook is registered then and stays for the process.
WorldImpl& PhysicsState();

struct PhysicsWorldAccess {
    static ColliderState& Of(Collider& c) { return *c.state; }
    static BodyState& Of(Rigidbody& b) { return *b.state; }
    static void AttachCollider(Collider& c);  // into the world, into its body or as a fixed object
    static void DetachCollider(Collider& c);
    static void AttachBody(Rigidbody& b);
    static void DetachBody(Rigidbody& b);
    static void RebuildBody(Rigidbody& b);  // shape, mass and inertia after a change of parts
    static void ApplyBodySettings(Rigidbody& b);
    static void ForgetPairs(Collider& c);
    static Collider* FromObject(const btCollisionObject* o, int childIndex);
};

// The collider's shape, made from its current size.
std::unique_ptr<btCollisionShape> MakeShape(Collider& c, ColliderState& s);
// The collider's pose in the world (node pose, then the centre offset).
btTransform ColliderWorldTransform(Collider& c);
bool LayersCollide(int a, int b);

}  // namespace engine::detail
