/*
 * Answers ray and sphere queries by running them through Bullet's world tests with callbacks that
 * live on the stack for one call. Each entry point rejects unusable input, caps the length and
 * fills in a callback. Bullet then asks its needsCollision about candidate objects and passes the
 * hits on those accepted to addSingleResult. Bullet measures a hit as a fraction of the segment,
 * so the length that placed the end point must also be the one that turns fractions back into
 * distances.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace engine {

using detail::PhysicsWorldAccess;
using detail::ToBt;
using detail::ToGlm;

namespace {

// The layer is read from the scene object at query time, not from Bullet's filter groups. With
// mask 0x300, layers 8 and 9 pass and layer 10 does not, since (0x300 >> 10) & 1 is 0.
bool Accepts(const btCollisionObject* o, std::uint32_t mask, bool hitTriggers) {
    Collider* c = PhysicsWorldAccess::FromObject(o, 0);
    if (!c) return false;
    const int layer = c->GetSceneObject().GetLayer();
    if (!((mask >> layer) & 1u)) return false;
    if (!hitTriggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    return true;
}

// Writes every hit into the caller's buffer; keeps the closest fraction at 1 so Bullet reports all.
struct BufferRay : btCollisionWorld::RayResultCallback {
    std::span<RaycastHit> hits;
    int count = 0;
    std::uint32_t mask;
    bool triggers;
    btVector3 from, to;
    float length;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet passes the child's index in m_triangleIndex; without shape
        // info the lookup uses child 0.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        Collider* c = PhysicsWorldAccess::FromObject(r.m_collisionObject, child);
        // Returning the unchanged fraction drops this hit without shortening the ray for the
        // others.
        if (!c || count >= static_cast<int>(hits.size())) return m_closestHitFraction;
        btVector3 n = r.m_hitNormalLocal;
        if (!normalInWorldSpace) n = r.m_collisionObject->getWorldTransform().getBasis() * n;
        RaycastHit& h = hits[count++];
        h.point = ToGlm(from.lerp(to, r.m_hitFraction));
        h.normal = ToGlm(n);
        // A fraction of 0.25 on a ray of length 20 gives a distance of 5.
        h.distance = r.m_hitFraction * length;
        h.collider = c;
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    std::uint32_t mask;
    bool triggers;
    Collider* collider = nullptr;
    ClosestRay(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        // Overwriting is enough: the base class lowers m_closestHitFraction to each hit it takes,
        // so a later report is never farther and the last collider stored belongs to the nearest
        // hit.
        collider = PhysicsWorldAccess::FromObject(r.m_collisionObject, child);
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct BufferSweep : btCollisionWorld::ConvexResultCallback {
    std::span<RaycastHit> hits;
    int count = 0;
    std::uint32_t mask;
    bool triggers;
    float length;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        Collider* c = PhysicsWorldAccess::FromObject(r.m_hitCollisionObject, child);
        if (!c) return m_closestHitFraction;
        btVector3 n = r.m_hitNormalLocal;
        if (!normalInWorldSpace) n = r.m_hitCollisionObject->getWorldTransform().getBasis() * n;
        const float d = r.m_hitFraction * length;
        // A mesh reports each triangle it sweeps: keep one hit per collider, the nearest.
        for (int i = 0; i < count; ++i)
            if (hits[i].collider == c) {
                // For convex sweeps m_hitPointLocal is already in world space, unlike the normal,
                // which may need the rotation above.
                if (d < hits[i].distance) hits[i] = {ToGlm(r.m_hitPointLocal), ToGlm(n), d, c};
                return m_closestHitFraction;
            }
        // Checked only after the search, so a full buffer still lets a collider it already holds
        // move to a nearer hit.
        if (count < static_cast<int>(hits.size())) hits[count++] = {ToGlm(r.m_hitPointLocal), ToGlm(n), d, c};
        return m_closestHitFraction;
    }
};

// Writes `unit` only on success: direction (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). A NaN
// or infinite origin component makes the sum non-finite.
bool ValidRay(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, glm::vec3& unit) {
    const float len = glm::length(direction);
    if (!std::isfinite(len) || len <= 0.0f || !std::isfinite(origin.x + origin.y + origin.z)) return false;
    // Written as a negation so that NaN is refused too; infinity passes and is cut by Reach.
    if (!(maxDistance > 0.0f)) return false;
    unit = direction / len;
    return true;
}

// An unbounded ray still needs an end point: far enough for any level, near enough for floats.
float Reach(float maxDistance) {
    return std::min(maxDistance, 1e6f);
}

}  // namespace

int Physics::RaycastNonAlloc(const glm::vec3& origin, const glm::vec3& direction, std::span<RaycastHit> hits,
                             float maxDistance, std::uint32_t layerMask, bool hitTriggers) {
    glm::vec3 unit;
    if (hits.empty() || !ValidRay(origin, direction, maxDistance, unit)) return 0;
    const float len = Reach(maxDistance);
    BufferRay cb;
    cb.hits = hits;
    cb.mask = layerMask;
    cb.triggers = hitTriggers;
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + unit * len);
    cb.length = len;
    detail::PhysicsState().world.rayTest(cb.from, cb.to, cb);
    return cb.count;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      std::uint32_t layerMask, bool hitTriggers) {
    glm::vec3 unit;
    if (!ValidRay(origin, direction, maxDistance, unit)) return false;
    const float len = Reach(maxDistance);
    const btVector3 from = ToBt(origin), to = ToBt(origin + unit * len);
    ClosestRay cb(from, to);
    cb.mask = layerMask;
    cb.triggers = hitTriggers;
    detail::PhysicsState().world.rayTest(from, to, cb);
    // On a miss `hit` keeps whatever the caller had in it.
    if (!cb.hasHit() || !cb.collider) return false;
    hit = {ToGlm(cb.m_hitPointWorld), ToGlm(cb.m_hitNormalWorld), cb.m_closestHitFraction * len, cb.collider};
    return true;
}

int Physics::SphereCastNonAlloc(const glm::vec3& origin, float radius, const glm::vec3& direction,
                                std::span<RaycastHit> hits, float maxDistance, std::uint32_t layerMask,
                                bool hitTriggers) {
    glm::vec3 unit;
    // The negated comparison also turns away a NaN radius.
    if (hits.empty() || !(radius > 0.0f) || !ValidRay(origin, direction, maxDistance, unit)) return 0;
    const float len = Reach(maxDistance);
    btSphereShape sphere(radius);
    BufferSweep cb;
    cb.hits = hits;
    cb.mask = layerMask;
    cb.triggers = hitTriggers;
    // Distances here are how far the sphere's centre travels: radius 0.5 towards a wall 10 away
    // reports about 9.5.
    cb.length = len;
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + unit * len));
    detail::PhysicsState().world.convexSweepTest(&sphere, from, to, cb);
    return cb.count;
}

}  // namespace engine
