/*
 * Puts collider and rigidbody components into the Bullet world and keeps them matched to their
 * settings. A collider is held there either as a child of its body's compound shape or as a
 * collision object of its own; AttachCollider picks one and DetachCollider undoes it, so a change
 * of shape, trigger or body goes through detach and then attach. Each change of a body's parts
 * ends in RebuildBody, which applies the settings again. The component setters check their input
 * first, store it, and then push it to Bullet where Bullet keeps a copy. The inWorld flags make
 * repeated attach and detach calls harmless.
 */
#include <algorithm>

#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace engine::detail {

namespace {
constexpr float kMinExtent = 1e-4f;  // Bullet shapes need a size above 0; a zero-size collider is a point

template <class T>
void EraseOne(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}
}  // namespace

// The centre is turned by the node's rotation but not scaled. With the node at (5,0,0) turned 90
// degrees about Y, a centre of (1,0,0) becomes (0,0,-1), so the collider sits at (5,0,-1).
btTransform ColliderWorldTransform(Collider& c) {
    Node& n = c.GetNode();
    const glm::quat q = n.GetRotation();
    const glm::vec3 p = n.GetPosition() + q * c.GetCenter();
    return btTransform(ToBt(q), ToBt(p));
}

// Bullet's triangle mesh shape is meant for objects that do not move dynamically, so colliders for
// which this is true stay out of bodies and are attached as fixed objects.
bool IsConcaveMesh(Collider& c) {
    const auto* mesh = dynamic_cast<MeshCollider*>(&c);
    return mesh && !mesh->IsConvex();
}

// Returns null for a mesh without indices or a collider type not listed here. The user pointer set
// on the shape is what FromObject reads to get from a compound child back to its collider.
std::unique_ptr<btCollisionShape> MakeShape(Collider& c, ColliderState& s) {
    std::unique_ptr<btCollisionShape> shape;
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
        // Bullet takes half extents and subtracts the margin from them inside, so the margin must
        // not exceed the smallest one. A size of (2,0,4) gives half extents (1, 0.0001, 2) and a
        // margin of 0.0001 in place of 0.04.
        const glm::vec3 he = glm::max(box->GetSize() * 0.5f, glm::vec3(kMinExtent));
        auto made = std::make_unique<btBoxShape>(ToBt(he));
        made->setMargin(std::min(0.04f, std::min({he.x, he.y, he.z})));
        shape = std::move(made);
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
        shape = std::make_unique<btSphereShape>(std::max(sphere->GetRadius(), kMinExtent));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
        const float r = std::max(cap->GetRadius(), kMinExtent);
        // Bullet's capsule height runs between the centres of the two caps. Height 2 with radius
        // 0.5 passes 1; height 0.6 with radius 0.5 would pass -0.4 and is raised to 0, which
        // leaves a ball.
        shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, cap->GetHeight() - 2.0f * r));
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
        const auto& v = mesh->GetVertices();
        const auto& idx = mesh->GetIndices();
        // This also protects &v[0] below: SetMesh refuses indices outside the vertex list, so a
        // mesh with indices has at least one vertex.
        if (idx.empty()) return nullptr;
        if (mesh->IsConvex()) {
            auto hull = std::make_unique<btConvexHullShape>();
            // The false argument puts off the bounds update, which recalcLocalAabb then does once
            // for all points.
            for (const glm::vec3& p : v) hull->addPoint(ToBt(p), false);
            hull->recalcLocalAabb();
            hull->optimizeConvexHull();
            shape = std::move(hull);
            shape->setUserPointer(&c);
            return shape;
        }
        // Bullet keeps pointers to the index and vertex storage instead of copying it, and the
        // shape in turn points to meshData. Both must stay in place for as long as the shape is in
        // use.
        s.meshData = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(idx.size() / 3), reinterpret_cast<int*>(const_cast<std::uint32_t*>(idx.data())),
            static_cast<int>(3 * sizeof(std::uint32_t)), static_cast<int>(v.size()),
            const_cast<btScalar*>(&v[0].x), static_cast<int>(sizeof(glm::vec3)));
        shape = std::make_unique<btBvhTriangleMeshShape>(s.meshData.get(), true);
    }
    if (shape) shape->setUserPointer(&c);
    return shape;
}

void PhysicsWorldAccess::ApplyBodySettings(Rigidbody& rb) {
    BodyState& st = Of(rb);
    // A body outside the world (a detached component, one being read from a document) gets its
    // settings when it joins; until then nothing global is touched.
    if (!st.inWorld) return;
    btRigidBody& b = *st.body;
    // Read before setMassProps, which sets Bullet's static flag for mass 0 and clears it for a
    // positive mass. Writing these flags back after that call could restore a stale static flag.
    int flags = b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (rb.kinematic) {
        b.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.setMassProps(0, btVector3(0, 0, 0));
    } else {
        b.setCollisionFlags(flags);
        btVector3 inertia(0.1f, 0.1f, 0.1f);  // a solid ball of radius 0.5 per unit of mass
        // Bullet estimates a compound's inertia from its bounding box. Without parts the ball
        // stands in: 0.4 * 0.5 * 0.5 = 0.1 per unit of mass, so mass 3 gives 0.3 on each axis.
        if (st.compound.getNumChildShapes() > 0)
            st.compound.calculateLocalInertia(rb.mass, inertia);
        else
            inertia *= rb.mass;
        b.setMassProps(rb.mass, inertia);
    }
    const std::uint32_t c = rb.constraints;
    // A factor of 0 cancels forces and impulses along that world axis, and 1 lets them through.
    b.setLinearFactor(
        btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    b.setAngularFactor(
        btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
    // Without this flag addRigidBody would overwrite the body's gravity with the world's, and a
    // body with useGravity off would start to fall after the next RebuildBody.
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(rb.useGravity && !rb.kinematic ? PhysicsState().world.getGravity() : btVector3(0, 0, 0));
    // Drag is applied in PreTick instead, so Bullet's damping must stay at zero or the body would
    // be slowed twice.
    b.setDamping(0, 0);
    b.updateInertiaTensor();
    // Bullet never puts the body to sleep, so a velocity or force set later acts without a call to
    // wake it.
    b.setActivationState(DISABLE_DEACTIVATION);
}

// Refills the compound from st.parts. The body leaves the world meanwhile, because its broadphase
// entry and cached pairs belong to the old shape; adding it again makes new ones. Outside the
// world the shape is still rebuilt, but nothing is added.
void PhysicsWorldAccess::RebuildBody(Rigidbody& rb) {
    BodyState& st = Of(rb);
    auto& w = PhysicsState().world;
    if (st.inWorld) w.removeRigidBody(st.body.get());
    while (st.compound.getNumChildShapes() > 0) st.compound.removeChildShapeByIndex(0);
    // Children are added in the order of parts, and FromObject relies on the child index to find
    // the collider. A part always has a shape, since AttachCollider returns early without one. The
    // offsets leave the body's origin, which Bullet takes as the centre of mass, at the node.
    for (Collider* part : st.parts) {
        ColliderState& cs = Of(*part);
        st.compound.addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(part->GetCenter())),
                                  cs.shape.get());
    }
    st.compound.recalculateLocalAabb();
    // A body without parts gets the empty shape: it moves and falls but touches nothing.
    st.body->setCollisionShape(st.parts.empty() ? static_cast<btCollisionShape*>(&st.empty) : &st.compound);
    int flags = st.body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A body whose every part is a trigger senses without pushing.
    const bool allTriggers = !st.parts.empty() && std::all_of(st.parts.begin(), st.parts.end(),
                                                              [](Collider* p) { return p->IsTrigger(); });
    st.body->setCollisionFlags(allTriggers ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE : flags);
    // Comes before addRigidBody, which reads the collision flags.
    ApplyBodySettings(rb);
    if (st.inWorld) w.addRigidBody(st.body.get());
}

void PhysicsWorldAccess::AttachBody(Rigidbody& rb) {
    auto& s = PhysicsState();
    BodyState& st = Of(rb);
    if (st.inWorld) return;
    Node& n = rb.GetNode();
    // Storing the node's pose here means the next SyncBeforeStep sees no move unless the node is
    // changed in between.
    st.lastPosition = n.GetPosition();
    st.lastRotation = n.GetRotation();
    st.body->setWorldTransform(btTransform(ToBt(st.lastRotation), ToBt(st.lastPosition)));
    st.lastBasis = st.body->getWorldTransform().getBasis();
    st.body->setInterpolationWorldTransform(st.body->getWorldTransform());
    // Must be set before RebuildBody, which adds the body and applies its settings only when this
    // is true, and before the loop below, where AttachCollider tests it.
    st.inWorld = true;
    s.bodies.push_back(&rb);
    RebuildBody(rb);  // adds it to the world
    // Colliders that were here first become parts of the body.
    for (Collider* c : rb.GetSceneObject().GetComponents<Collider>()) {
        ColliderState& cs = Of(*c);
        // Only fixed colliders that can be part of a body are moved over. Each one rebuilds the
        // body, so three boxes cost four rebuilds with the one above.
        if (cs.inWorld && !cs.body && !IsConcaveMesh(*c)) {
            DetachCollider(*c);
            AttachCollider(*c);
        }
    }
}

void PhysicsWorldAccess::DetachBody(Rigidbody& rb) {
    auto& s = PhysicsState();
    BodyState& st = Of(rb);
    if (!st.inWorld) return;
    s.world.removeRigidBody(st.body.get());
    // Cleared before the colliders are attached again; otherwise AttachCollider would find the
    // body still in the world and make them its parts once more.
    st.inWorld = false;
    EraseOne(s.bodies, &rb);
    // A copy, because DetachCollider erases from st.parts during the loop.
    const std::vector<Collider*> parts = st.parts;
    for (Collider* c : parts) {
        DetachCollider(*c);
        AttachCollider(*c);  // fixed from now on
    }
    st.parts.clear();
    RebuildBody(rb);
}

void PhysicsWorldAccess::AttachCollider(Collider& c) {
    auto& s = PhysicsState();
    ColliderState& cs = Of(c);
    if (cs.inWorld) return;
    // The shape survives a detach and is made again only after ShapeChanged has dropped it, so
    // disabling and enabling does not rebuild a mesh's tree.
    if (!cs.shape) cs.shape = MakeShape(c, cs);
    if (!cs.shape) return;  // an empty mesh: nothing to collide with
    cs.inWorld = true;
    Rigidbody* rb = IsConcaveMesh(c) ? nullptr : c.GetSceneObject().GetComponent<Rigidbody>();
    if (rb && Of(*rb).inWorld) {
        cs.body = rb;
        Of(*rb).parts.push_back(&c);
        RebuildBody(*rb);
        return;
    }
    cs.body = nullptr;
    cs.fixed = std::make_unique<btCollisionObject>();
    cs.fixed->setCollisionShape(cs.shape.get());
    cs.fixed->setUserPointer(&c);
    cs.fixed->setUserIndex(kFixedTag);
    // Kinematic, not static, because SyncBeforeStep moves the object whenever its node moves.
    int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (c.IsTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    cs.fixed->setCollisionFlags(flags);
    cs.lastPose = ColliderWorldTransform(c);
    // The pose must be set before addCollisionObject, which computes the broadphase box from it.
    // The group and mask passed there do not decide pairs, since the overlap callback set in
    // WorldImpl replaces that test.
    cs.fixed->setWorldTransform(cs.lastPose);
    s.world.addCollisionObject(cs.fixed.get(), btBroadphaseProxy::KinematicFilter,
                               btBroadphaseProxy::AllFilter);
    s.fixedColliders.push_back(&c);
}

void PhysicsWorldAccess::DetachCollider(Collider& c) {
    auto& s = PhysicsState();
    ColliderState& cs = Of(c);
    if (!cs.inWorld) return;
    cs.inWorld = false;
    // Forgotten pairs send no Exit, and a pair that still touches after a new attach reports
    // Enter. The raw pointers have to go, or a later collider at the same address would pass for
    // this one.
    ForgetPairs(c);
    if (cs.body) {
        Rigidbody* rb = cs.body;
        cs.body = nullptr;
        EraseOne(Of(*rb).parts, &c);
        RebuildBody(*rb);
        return;
    }
    // The world holds a raw pointer, so the object is removed before it is freed.
    s.world.removeCollisionObject(cs.fixed.get());
    cs.fixed.reset();
    EraseOne(s.fixedColliders, &c);
}

void PhysicsWorldAccess::ForgetPairs(Collider& c) {
    auto& s = PhysicsState();
    std::erase_if(s.previousPairs, [&](const PairKey& p) { return p.a == &c || p.b == &c; });
}

}  // namespace engine::detail

namespace engine {

using detail::PhysicsWorldAccess;

namespace {
void CheckNonNegative(float v, const char* what) {
    // The finite test is needed as well, because NaN < 0 is false and NaN would pass.
    if (!std::isfinite(v) || v < 0.0f)
        throw std::invalid_argument(std::string(what) + " must be finite and not negative");
}
void CheckFinite(const glm::vec3& v, const char* what) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        throw std::invalid_argument(std::string(what) + " must be finite");
}
}  // namespace

// Builds the Bullet body but adds it to no world; AttachBody does that on enable. The user index
// tells FromObject and LayerOf that the user pointer is a Rigidbody.
Rigidbody::Rigidbody() : state(std::make_unique<detail::BodyState>()) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &state->empty, btVector3(0.1f, 0.1f, 0.1f));
    state->body = std::make_unique<btRigidBody>(info);
    state->body->setUserPointer(this);
    state->body->setUserIndex(detail::kBodyTag);
}

// Defined here because BodyState is a complete type in this file, which unique_ptr needs to delete
// it.
Rigidbody::~Rigidbody() = default;

void Rigidbody::OnCreate() {}
void Rigidbody::OnEnable() {
    PhysicsWorldAccess::AttachBody(*this);
}
void Rigidbody::OnDisable() {
    PhysicsWorldAccess::DetachBody(*this);
}
// Does nothing if OnDisable has already detached the body.
void Rigidbody::OnDestroy() {
    PhysicsWorldAccess::DetachBody(*this);
}

// Zero is refused because Bullet treats a body of mass 0 as static.
void Rigidbody::SetMass(float value) {
    if (!std::isfinite(value) || value <= 0.0f)
        throw std::invalid_argument("mass must be finite and above 0");
    mass = value;
    PhysicsWorldAccess::ApplyBodySettings(*this);
}
// Nothing is pushed to Bullet: PreTick reads the drag anew in each step.
void Rigidbody::SetDrag(float value) {
    CheckNonNegative(value, "drag");
    drag = value;
}
void Rigidbody::SetAngularDrag(float value) {
    CheckNonNegative(value, "angular drag");
    angularDrag = value;
}
void Rigidbody::SetMaxAngularVelocity(float value) {
    CheckNonNegative(value, "maximum angular velocity");
    maxAngularVelocity = value;
}
void Rigidbody::SetMaxDepenetrationVelocity(float value) {
    CheckNonNegative(value, "maximum depenetration velocity");
    maxDepenetrationVelocity = value;
}
void Rigidbody::SetConstraints(std::uint32_t value) {
    constraints = value & FreezeAll;
    PhysicsWorldAccess::ApplyBodySettings(*this);
}
void Rigidbody::SetKinematic(bool value) {
    kinematic = value;
    PhysicsWorldAccess::ApplyBodySettings(*this);
    // The velocities are cleared even when the body is outside the world, where ApplyBodySettings
    // returns early.
    if (value) {
        state->body->setLinearVelocity(btVector3(0, 0, 0));
        state->body->setAngularVelocity(btVector3(0, 0, 0));
    }
}
void Rigidbody::SetUseGravity(bool value) {
    useGravity = value;
    PhysicsWorldAccess::ApplyBodySettings(*this);
}

glm::vec3 Rigidbody::GetVelocity() const {
    return detail::ToGlm(state->body->getLinearVelocity());
}
void Rigidbody::SetVelocity(const glm::vec3& value) {
    CheckFinite(value, "velocity");
    if (kinematic) return;
    // The linear factor removes frozen axes: (3,4,5) with Y frozen becomes (3,0,5).
    state->body->setLinearVelocity(detail::ToBt(value) * state->body->getLinearFactor());
}
glm::vec3 Rigidbody::GetAngularVelocity() const {
    return detail::ToGlm(state->body->getAngularVelocity());
}
void Rigidbody::SetAngularVelocity(const glm::vec3& value) {
    CheckFinite(value, "angular velocity");
    if (kinematic) return;
    glm::vec3 w = value;
    const float len = glm::length(w);
    // Keeps the direction and cuts the length: (6,8,0) has length 10, so a limit of 5 gives
    // (3,4,0). The limit is never negative, so len is above 0 in the division.
    if (len > maxAngularVelocity) w *= maxAngularVelocity / len;
    state->body->setAngularVelocity(detail::ToBt(w) * state->body->getAngularFactor());
}

// A force builds up until the next step and acts over its length. Other modes change the velocity
// at once by impulse / mass, so 10 on a mass of 2 adds 5.
void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    CheckFinite(force, "force");
    if (kinematic) return;
    if (mode == ForceMode::Force)
        state->body->applyCentralForce(detail::ToBt(force));
    else
        state->body->applyCentralImpulse(detail::ToBt(force));
}
void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
    CheckFinite(force, "force");
    CheckFinite(worldPoint, "force position");
    if (kinematic) return;
    // The lever arm is in world axes, from the body's origin. A force of (0,0,1) applied one unit
    // along X gives the torque (0,-1,0). A node moved since the last step does not count until
    // SyncBeforeStep.
    const btVector3 rel = detail::ToBt(worldPoint) - state->body->getWorldTransform().getOrigin();
    if (mode == ForceMode::Force)
        state->body->applyForce(detail::ToBt(force), rel);
    else
        state->body->applyImpulse(detail::ToBt(force), rel);
}
void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    CheckFinite(torque, "torque");
    if (kinematic) return;
    if (mode == ForceMode::Force)
        state->body->applyTorque(detail::ToBt(torque));
    else
        state->body->applyTorqueImpulse(detail::ToBt(torque));
}

Collider::Collider() : state(std::make_unique<detail::ColliderState>()) {}
Collider::~Collider() = default;

void Collider::OnCreate() {}
void Collider::OnEnable() {
    PhysicsWorldAccess::AttachCollider(*this);
}
void Collider::OnDisable() {
    PhysicsWorldAccess::DetachCollider(*this);
}
void Collider::OnDestroy() {
    PhysicsWorldAccess::DetachCollider(*this);
}

// Null while the collider is detached or fixed, which includes a concave mesh on an object that
// has a body.
Rigidbody* Collider::GetAttachedRigidbody() const {
    return state->body;
}

// Detaching comes first because the compound or fixed object still points to the old shape. The
// shape then goes before meshData, which it refers to.
void Collider::ShapeChanged() {
    const bool was = state->inWorld;
    if (was) PhysicsWorldAccess::DetachCollider(*this);
    state->shape.reset();
    state->meshData.reset();
    // An enabled collider that had no shape yet (a mesh collider before its mesh) joins now.
    if (was || IsActiveAndEnabled()) PhysicsWorldAccess::AttachCollider(*this);
}

// The trigger flag reaches Bullet only when a fixed object is made or a body is rebuilt, hence the
// full detach and attach.
void Collider::SetTrigger(bool value) {
    trigger = value;
    ShapeChanged();
}
void Collider::SetCenter(const glm::vec3& value) {
    CheckFinite(value, "collider centre");
    center = value;
    ShapeChanged();
}

// Zero is allowed on an axis, as MakeShape raises it to kMinExtent.
void BoxCollider::SetSize(const glm::vec3& value) {
    CheckFinite(value, "box size");
    if (value.x < 0 || value.y < 0 || value.z < 0)
        throw std::invalid_argument("box size must not be negative");
    size = value;
    ShapeChanged();
}
void SphereCollider::SetRadius(float value) {
    CheckNonNegative(value, "sphere radius");
    radius = value;
    ShapeChanged();
}
void CapsuleCollider::SetRadius(float value) {
    CheckNonNegative(value, "capsule radius");
    radius = value;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float value) {
    CheckNonNegative(value, "capsule height");
    height = value;
    ShapeChanged();
}
void MeshCollider::SetConvex(bool value) {
    // An equal value returns early, which saves a rebuild and keeps the touching pairs. A real
    // change may move the collider between body and fixed object; DetachCollider goes by the
    // stored body, so the flag can change first.
    if (convex == value) return;
    convex = value;
    ShapeChanged();
}

// All checks run before anything is stored, so a throw leaves the old mesh in use. With 4
// vertices, index 4 is refused. Empty lists pass and take the collider out of the world.
void MeshCollider::SetMesh(std::vector<glm::vec3> v, std::vector<std::uint32_t> idx) {
    if (idx.size() % 3 != 0) throw std::invalid_argument("mesh index count must be a multiple of 3");
    for (std::uint32_t i : idx)
        if (i >= v.size()) throw std::invalid_argument("mesh index out of range");
    for (const auto& p : v) CheckFinite(p, "mesh vertex");
    vertices = std::move(v);
    indices = std::move(idx);
    ShapeChanged();
}

}  // namespace engine
