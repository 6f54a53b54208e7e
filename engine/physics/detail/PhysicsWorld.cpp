/*
 * Steps the one shared Bullet world and turns its contacts into collision and trigger callbacks.
 * Simulate copies node poses in, steps, copies body poses out, compares the touching pairs with
 * those of the step before, and calls the receivers last. All of this works on a single WorldImpl,
 * made on first use and run by a frame loop hook. The pair lists stay sorted between steps because
 * Enter, Stay and Exit are found by binary search. The layer and gravity calls of Physics change
 * the same state, which the filters and bodies read.
 */
#include "engine/physics/detail/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine::detail {

namespace {

// Bullet keeps contact points a little before touching (the breaking threshold); only points this
// close count as a touch, so that events match what a player sees.
constexpr float kTouchDistance = 0.01f;

// A body made of several parts has one layer here, that of its first part. A body without parts
// uses its own object's layer, and an object with neither tag counts as layer 0.
int LayerOf(const btCollisionObject* o) {
    Collider* c = PhysicsWorldAccess::FromObject(o, 0);
    if (!c) {
        if (o->getUserIndex() == kBodyTag)
            return static_cast<Rigidbody*>(o->getUserPointer())->GetSceneObject().GetLayer();
        return 0;
    }
    return c->GetSceneObject().GetLayer();
}

// Layer matrix in the broadphase, so ignored pairs never reach the narrow phase.
struct LayerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        // Two objects that cannot be pushed are skipped, such as a fixed floor and a fixed wall.
        // The pair is kept if either has no contact response, so that a fixed trigger can still
        // sense a kinematic body.
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() &&
            !((a->getCollisionFlags() | b->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE))
            return false;
        return LayersCollide(LayerOf(a), LayerOf(b));
    }
};

// Layers can change between steps after a pair was cached: check them again before every contact.
void LayerAwareNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                            const btDispatcherInfo& info) {
    auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!LayersCollide(LayerOf(a), LayerOf(b))) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Drag as a linear loss per step, before the solver: Bullet's own damping is capped at 1 and
// exponential, which cannot express drags above 1 per second.
void PreTick(btDynamicsWorld* world, btScalar dt) {
    // The user info is the WorldImpl passed to setInternalTickCallback in its constructor.
    auto& s = *static_cast<WorldImpl*>(world->getWorldUserInfo());
    for (Rigidbody* rb : s.bodies) {
        BodyState& st = PhysicsWorldAccess::Of(*rb);
        if (!st.inWorld || rb->IsKinematic()) continue;
        btRigidBody& b = *st.body;
        // With a step of 0.02, drag 2 keeps 0.96 of the velocity. Drag 60 would give -0.2, and the
        // clamp to 0 stops the body instead of throwing it backwards.
        const float lin = std::max(0.0f, 1.0f - rb->GetDrag() * dt);
        const float ang = std::max(0.0f, 1.0f - rb->GetAngularDrag() * dt);
        b.setLinearVelocity(b.getLinearVelocity() * lin);
        b.setAngularVelocity(b.getAngularVelocity() * ang);
    }
}

// Exact comparison works because SyncAfterStep stores what the node itself returned, so an
// untouched node compares equal. A false mismatch, such as q against -q, only writes the pose
// again.
bool SamePose(const glm::vec3& p, const glm::quat& q, const glm::vec3& p2, const glm::quat& q2) {
    return p == p2 && q == q2;
}

void SyncBeforeStep(WorldImpl& s) {
    // A fixed collider that did not move sleeps: the broadphase then leaves it alone, which is most
    // of the cost of a level's static geometry. One that moved is woken for this step.
    for (Collider* c : s.fixedColliders) {
        ColliderState& cs = PhysicsWorldAccess::Of(*c);
        if (!cs.inWorld || !cs.fixed) continue;
        const btTransform pose = ColliderWorldTransform(*c);
        if (pose == cs.lastPose) {
            cs.fixed->setActivationState(ISLAND_SLEEPING);
            continue;
        }
        cs.lastPose = pose;
        cs.fixed->setWorldTransform(pose);
        cs.fixed->setActivationState(ACTIVE_TAG);
        s.world.updateSingleAabb(cs.fixed.get());
    }
    for (Rigidbody* rb : s.bodies) {
        BodyState& st = PhysicsWorldAccess::Of(*rb);
        if (!st.inWorld) continue;
        Node& n = rb->GetNode();
        const glm::vec3 p = n.GetPosition();
        const glm::quat q = n.GetRotation();
        // A kinematic body follows its node in every step. A dynamic one is overwritten only if
        // its node was moved since the last step; otherwise Bullet's own transform stays, without
        // a round trip through the node. Its velocity is left as it was.
        if (rb->IsKinematic() || !SamePose(p, q, st.lastPosition, st.lastRotation)) {
            btTransform t(ToBt(q), ToBt(p));
            st.lastBasis = t.getBasis();
            st.body->setWorldTransform(t);
            st.body->setInterpolationWorldTransform(t);
            if (st.body->getMotionState()) st.body->getMotionState()->setWorldTransform(t);
            st.lastPosition = p;
            st.lastRotation = q;
        }
    }
}

void SyncAfterStep(WorldImpl& s) {
    for (Rigidbody* rb : s.bodies) {
        BodyState& st = PhysicsWorldAccess::Of(*rb);
        if (!st.inWorld || rb->IsKinematic()) continue;
        btRigidBody& b = *st.body;
        const btVector3 w = b.getAngularVelocity();
        const float limit = rb->GetMaxAngularVelocity();
        // The limit is applied after the solver, to the velocity carried into the next step: a
        // spin of 14 with a limit of 7 is scaled by 0.5. The limit is not negative, so the length
        // is above 0 here.
        if (w.length() > limit) b.setAngularVelocity(w * (limit / w.length()));
        const btTransform& t = b.getWorldTransform();
        Node& n = rb->GetNode();
        n.SetPosition(ToGlm(t.getOrigin()));
        // Most bodies do not turn in most steps; the matrix-to-rotation conversion is worth skipping.
        if (!(t.getBasis() == st.lastBasis)) {
            n.SetRotation(ToGlm(t.getRotation()));
            st.lastBasis = t.getBasis();
        }
        // Read back from the node, not taken from t, because SyncBeforeStep compares exactly with
        // what these getters return.
        st.lastPosition = n.GetPosition();
        st.lastRotation = n.GetRotation();
    }
}

// Builds the sorted list of touching pairs from Bullet's manifolds and queues one event for each
// pair that starts, goes on or ends. A solid pair queues its event while its contacts are
// gathered; triggers and exits follow once the list is sorted and free of duplicates.
void CollectPairs(WorldImpl& s) {
    s.currentPairs.clear();
    s.contacts.clear();
    s.events.clear();
    const int n = s.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = s.dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        // A manifold can exist without contact points while only the bounding boxes overlap.
        if (count == 0) continue;
        const btManifoldPoint* first = nullptr;
        // The first point close enough decides that the pair touches, and its child indices decide
        // which colliders the whole manifold is reported for.
        for (int k = 0; k < count && !first; ++k)
            if (m->getContactPoint(k).getDistance() <= kTouchDistance) first = &m->getContactPoint(k);
        if (!first) continue;
        Collider* a = PhysicsWorldAccess::FromObject(m->getBody0(), first->m_index0);
        Collider* b = PhysicsWorldAccess::FromObject(m->getBody1(), first->m_index1);
        if (!a || !b || a == b) continue;
        // Ordering by address gives a pair the same key whichever way round Bullet lists it, which
        // the sorting and searching below depend on.
        bool swapped = b < a;
        if (swapped) std::swap(a, b);
        const bool trigger = a->IsTrigger() || b->IsTrigger();
        PairKey key{a, b, a, b, trigger};
        if (!trigger) {
            // Contacts as seen from a: the normal points from b towards a.
            const std::uint32_t offset = static_cast<std::uint32_t>(s.contacts.size());
            for (int k = 0; k < count; ++k) {
                const btManifoldPoint& p = m->getContactPoint(k);
                // Distances are negative when the shapes overlap: of -0.002, 0.004 and 0.015, the
                // first two are kept.
                if (p.getDistance() > kTouchDistance) continue;
                // Bullet's normal on B points from B towards A.
                glm::vec3 normal = ToGlm(p.m_normalWorldOnB);
                // Taken on the surface of b after the swap, so that point and normal follow the
                // same convention in both cases.
                glm::vec3 point = ToGlm(swapped ? p.getPositionWorldOnA() : p.getPositionWorldOnB());
                if (swapped) normal = -normal;
                s.contacts.push_back({point, normal, p.getDistance()});
            }
            // The key remembers its event by index, so the link survives the sort below.
            key.event = static_cast<std::int32_t>(s.events.size());
            s.events.push_back({a, b, EventKind::Enter, false, false, offset,
                                static_cast<std::uint32_t>(s.contacts.size()) - offset});
        }
        s.currentPairs.push_back(key);
    }
    // Sorting keeps this linear in the number of touching pairs; a pair seen in several manifolds
    // (a body touching on several parts) reports once, with its first manifold's contacts.
    std::sort(s.currentPairs.begin(), s.currentPairs.end(),
              [](const PairKey& x, const PairKey& y) { return x < y || (x == y && x.event < y.event); });
    // Equal pairs are now neighbours, ordered by event. If one pair queued events 3 and 7, then 7
    // is dropped. It is marked rather than erased, because erasing would shift the indices held by
    // other keys.
    for (std::size_t i = 1; i < s.currentPairs.size(); ++i)
        if (s.currentPairs[i] == s.currentPairs[i - 1] && s.currentPairs[i].event >= 0)
            s.events[s.currentPairs[i].event].dropped = true;
    s.currentPairs.erase(std::unique(s.currentPairs.begin(), s.currentPairs.end()), s.currentPairs.end());
    // Events for collisions were queued as Enter; decide Enter or Stay, then add triggers and exits.
    for (auto& e : s.events) {
        // Keys compare by the two pointers alone, so empty handles are enough for a search.
        // previousPairs is still sorted: it was sorted in the last step, and ForgetPairs removes
        // entries without changing the order.
        PairKey k{e.a.Get(), e.b.Get(), {}, {}, false};
        if (std::binary_search(s.previousPairs.begin(), s.previousPairs.end(), k)) e.kind = EventKind::Stay;
    }
    for (const auto& p : s.currentPairs) {
        if (!p.trigger) continue;
        const bool was = std::binary_search(s.previousPairs.begin(), s.previousPairs.end(), p);
        s.events.push_back({p.ha, p.hb, was ? EventKind::Stay : EventKind::Enter, true, false, 0, 0});
    }
    for (const auto& p : s.previousPairs) {
        if (std::binary_search(s.currentPairs.begin(), s.currentPairs.end(), p)) continue;
        // A collider destroyed since the last step empties its handle, and the pair ends without
        // an Exit.
        if (!p.ha || !p.hb) continue;
        s.events.push_back({p.ha, p.hb, EventKind::Exit, p.trigger, false, 0, 0});
    }
    // Swapped before Deliver runs, so a callback that detaches a collider removes its pairs from
    // the list the next step compares with. The old buffer is reused.
    std::swap(s.previousPairs, s.currentPairs);
}

// Calls fn on the enabled receivers of the collider's own object, then on those of its body's
// object if that is a different one. An exception is logged and the remaining receivers still run.
template <class Fn>
void ForReceivers(Collider& self, Fn&& fn) {
    auto visit = [&](SceneObject& o) {
        // GetComponents would allocate; walk by index instead. A receiver destroyed by an earlier
        // receiver of the same event counts as destroyed and is skipped.
        for (std::size_t i = 0; i < o.GetComponentCount(); ++i) {
            Component* c = o.GetComponentAt(i);
            if (!c || c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
            if (auto* r = dynamic_cast<CollisionReceiver*>(c)) {
                try {
                    fn(*r);
                } catch (const std::exception& ex) {
                    Log::Exception(ex);
                } catch (...) {
                    Log::Exception("unknown exception in a collision callback");
                }
            }
        }
    };
    // A receiver on the first object may destroy the collider; the handle shows this, and the
    // second visit is then skipped.
    Handle<Collider> selfHandle(self);
    SceneObject& own = self.GetSceneObject();
    Rigidbody* body = self.GetAttachedRigidbody();
    SceneObject* bodyObject = body ? &body->GetSceneObject() : nullptr;
    visit(own);
    if (bodyObject && bodyObject != &own && selfHandle) visit(*bodyObject);
}

void Deliver(WorldImpl& s) {
    for (const PendingEvent& e : s.events) {
        if (e.dropped) continue;
        for (int side = 0; side < 2; ++side) {
            // The handles are read again for each side, because the first side's callbacks may
            // have destroyed either collider. In that case the other side is not told.
            Collider* me = side == 0 ? e.a.Get() : e.b.Get();
            Collider* other = side == 0 ? e.b.Get() : e.a.Get();
            if (!me || !other) break;
            if (e.trigger) {
                ForReceivers(*me, [&](CollisionReceiver& r) {
                    if (e.kind == EventKind::Enter)
                        r.OnTriggerEnter(*other);
                    else if (e.kind == EventKind::Stay)
                        r.OnTriggerStay(*other);
                    else
                        r.OnTriggerExit(*other);
                });
                continue;
            }
            std::span<const ContactPoint> pts(s.contacts.data() + e.contactOffset, e.contactCount);
            // Contacts are stored as seen from a, so the second side needs the normals turned:
            // (0,1,0) becomes (0,-1,0). The copy goes into one shared buffer, which the next event
            // overwrites.
            if (side == 1) {
                s.flipped.assign(pts.begin(), pts.end());
                for (auto& p : s.flipped) p.normal = -p.normal;
                pts = s.flipped;
            }
            Collision col;
            col.collider = other;
            col.rigidbody = other->GetAttachedRigidbody();
            Rigidbody* mine = me->GetAttachedRigidbody();
            // The other's velocity minus mine, read after the step and without spin; a fixed
            // collider counts as still. Moving at (3,0,0) against a wall gives (-3,0,0).
            col.relativeVelocity = (col.rigidbody ? col.rigidbody->GetVelocity() : glm::vec3(0.0f)) -
                                   (mine ? mine->GetVelocity() : glm::vec3(0.0f));
            col.contacts = pts;
            ForReceivers(*me, [&](CollisionReceiver& r) {
                if (e.kind == EventKind::Enter)
                    r.OnCollisionEnter(col);
                else if (e.kind == EventKind::Stay)
                    r.OnCollisionStay(col);
                else
                    r.OnCollisionExit(col);
            });
        }
    }
}

}  // namespace

// A layer outside the range collides with everything. Otherwise one bit decides: if bit 9 of
// layerMasks[8] is clear, layers 8 and 9 pass through each other.
bool LayersCollide(int a, int b) {
    auto& s = PhysicsState();
    if (a < 0 || a >= Physics::kLayerCount || b < 0 || b >= Physics::kLayerCount) return true;
    return (s.layerMasks[a] >> b) & 1u;
}

// Must not call PhysicsState, even through LayersCollide, because it runs inside the initialiser
// of that function's static. The callbacks are only registered here and first run in a step.
WorldImpl::WorldImpl() {
    layerNames[0] = "Default";
    layerNames[8] = "Thing";
    layerNames[9] = "Entity";
    layerNames[10] = "Obstacle";
    layerMasks.fill(Physics::kAllLayers);
    filter = std::make_unique<LayerFilter>();
    // The pair cache keeps a raw pointer, so the filter member has to own the object for the life
    // of the world.
    world.getPairCache()->setOverlapFilterCallback(filter.get());
    dispatcher.setNearCallback(LayerAwareNearCallback);
    world.setGravity(btVector3(0, -9.81f, 0));
    // The last argument asks for the call before each internal step, which PreTick needs to slow
    // bodies ahead of the solver.
    world.setInternalTickCallback(PreTick, this, true);
    // Split impulse corrects overlap apart from the real velocity, so bodies pushed out of each
    // other do not gain speed from it.
    world.getSolverInfo().m_splitImpulse = 1;
    // Bullet then refreshes the boxes of active objects only. That is what makes the sleeping
    // fixed colliders in SyncBeforeStep cheap.
    world.setForceUpdateAllAabbs(false);
}

WorldImpl::~WorldImpl() = default;

WorldImpl& PhysicsState() {
    static WorldImpl* s = [] {
        auto* made = new WorldImpl();  // lives for the process: components may outlive static teardown order
        made->hook =
            FrameLoop::AddHook(FramePhase::Physics, [] { Physics::Simulate(Time::GetFixedDeltaTime()); });
        return made;
    }();
    return *s;
}

// The tag says which type the user pointer has, so it is tested before the cast. A fixed object
// ignores childIndex. For a body with three parts, index 2 gives the third, while -1 or 3 falls
// back to the first; a body without parts gives null.
Collider* PhysicsWorldAccess::FromObject(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kFixedTag) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyTag) return nullptr;
    auto* rb = static_cast<Rigidbody*>(o->getUserPointer());
    BodyState& st = Of(*rb);
    if (st.compound.getNumChildShapes() == 0) return nullptr;
    if (childIndex < 0 || childIndex >= st.compound.getNumChildShapes()) childIndex = 0;
    return static_cast<Collider*>(st.compound.getChildShape(childIndex)->getUserPointer());
}

}  // namespace engine::detail

namespace engine {

using detail::PhysicsState;
using detail::ToBt;
using detail::ToGlm;

SceneObject& Collision::GetSceneObject() const {
    return collider->GetSceneObject();
}

int Physics::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would match the first of them. If two
    // layers share a name, the lower index wins.
    if (name.empty()) return -1;
    auto& s = PhysicsState();
    for (int i = 0; i < kLayerCount; ++i)
        if (s.layerNames[i] == name) return i;
    return -1;
}

const std::string& Physics::LayerToName(int layer) {
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    if (layer < 0 || layer >= kLayerCount) return none;
    return PhysicsState().layerNames[layer];
}

void Physics::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) throw std::out_of_range("layer index must be 0..31");
    PhysicsState().layerNames[layer] = std::move(name);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
        throw std::out_of_range("layer index must be 0..31");
    auto& s = PhysicsState();
    // Both masks change together to keep the test symmetric: ignoring 8 and 9 clears bit 9 of mask
    // 8 and bit 8 of mask 9. Pairs already cached notice it through LayerAwareNearCallback.
    if (ignore) {
        s.layerMasks[a] &= ~(1u << b);
        s.layerMasks[b] &= ~(1u << a);
    } else {
        s.layerMasks[a] |= 1u << b;
        s.layerMasks[b] |= 1u << a;
    }
}

// False for a layer out of range, since LayersCollide answers true there.
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    return !detail::LayersCollide(a, b);
}

glm::vec3 Physics::GetGravity() {
    return ToGlm(PhysicsState().world.getGravity());
}

void Physics::SetGravity(const glm::vec3& gravity) {
    auto& s = PhysicsState();
    s.world.setGravity(ToBt(gravity));
    // Bodies opt out of the world's gravity in ApplyBodySettings and hold their own copy, so each
    // must be given the new value. Bodies outside the world pick it up when they join.
    for (Rigidbody* rb : s.bodies) detail::PhysicsWorldAccess::ApplyBodySettings(*rb);
}

void Physics::Simulate(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        throw std::invalid_argument("a physics step must be positive");
    auto& s = PhysicsState();
    s.stepSeconds = seconds;
    detail::SyncBeforeStep(s);
    // With 0 as the maximum number of substeps, Bullet takes one step of exactly this length and
    // saves no leftover time for later.
    s.world.stepSimulation(seconds, 0, seconds);
    // Counted before Deliver, so callbacks already see the number of the step that caused them.
    ++s.steps;
    detail::SyncAfterStep(s);
    detail::CollectPairs(s);
    detail::Deliver(s);
}

std::int64_t Physics::GetStepCount() {
    return PhysicsState().steps;
}

}  // namespace engine
