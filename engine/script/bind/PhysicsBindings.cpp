/*
 * Registers rays, casts, bodies, colliders and the navigation agent with the Lua domain. The free
 * functions adapt engine calls to what Lua passes and receives: missing arguments get their
 * defaults, output parameters become return values, and a fixed buffer becomes a list. The casts
 * here share one path, from optional arguments through the static functions of Physics to copies
 * of RaycastHit. BindPhysics then names everything, with value types first and components after
 * them.
 */
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/bundle/Mesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"

namespace engine::script::bind {

namespace {

// Every part's triangles together: a collider has no sub-meshes.
void SetMeshAsset(MeshCollider& collider, const std::shared_ptr<Mesh>& mesh) {
    // The next line dereferences the pointer, so nil has to be refused here. Throwing, rather than
    // returning quietly, tells the script that its collider received no geometry.
    if (!mesh) throw std::invalid_argument("SetMesh needs a mesh, got nil");
    collider.SetMesh(mesh->GetPositions(), mesh->AllIndices());
}

// Ray casts write into this buffer; Lua gets copies, so nothing refers to it after the call.
constexpr std::size_t kMaxHits = 64;

// Turns a bool with an output parameter into an optional, so a miss becomes nil in Lua. A missing
// distance becomes 1e30, in effect no limit; a missing mask means every layer, and missing
// hitTriggers means triggers count. Only nil takes a default: a mask of 0 or hitTriggers = false
// is passed on as given.
std::optional<RaycastHit> Raycast(glm::vec3 origin, glm::vec3 direction, std::optional<float> maxDistance,
                                  std::optional<std::uint32_t> layerMask, std::optional<bool> hitTriggers) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, hit, maxDistance.value_or(1e30f),
                          layerMask.value_or(Physics::kAllLayers), hitTriggers.value_or(true)))
        return std::nullopt;
    return hit;
}

// Unpacks the ray and calls the other form, so both forms of Raycast in Lua keep the same
// defaults. The direction goes through as it is; nothing here normalizes it.
std::optional<RaycastHit> RaycastRay(const Ray& ray, std::optional<float> maxDistance,
                                     std::optional<std::uint32_t> layerMask,
                                     std::optional<bool> hitTriggers) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, hitTriggers);
}

std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction, std::optional<float> maxDistance,
                                   std::optional<std::uint32_t> layerMask, std::optional<bool> hitTriggers) {
    // The buffer lives on this call's stack, so casts share no state and the only list allocated
    // is the one returned.
    std::array<RaycastHit, kMaxHits> hits;
    const int n =
        Physics::RaycastNonAlloc(origin, direction, hits, maxDistance.value_or(1e30f),
                                 layerMask.value_or(Physics::kAllLayers), hitTriggers.value_or(true));
    // Only the first n entries were written; the rest of the 64 must not reach Lua. With n = 3 the
    // list holds 3 hits, and with n = 0 it is empty rather than nil, unlike the result of Raycast.
    return {hits.begin(), hits.begin() + n};
}

// Works as RaycastAll does, with the same defaults and the same limit of kMaxHits, but sweeps a
// sphere of the given radius along the direction.
std::vector<RaycastHit> SphereCastAll(glm::vec3 origin, float radius, glm::vec3 direction,
                                      std::optional<float> maxDistance,
                                      std::optional<std::uint32_t> layerMask,
                                      std::optional<bool> hitTriggers) {
    std::array<RaycastHit, kMaxHits> hits;
    const int n =
        Physics::SphereCastNonAlloc(origin, radius, direction, hits, maxDistance.value_or(1e30f),
                                    layerMask.value_or(Physics::kAllLayers), hitTriggers.value_or(true));
    return {hits.begin(), hits.begin() + n};
}

// Scripts may leave out the mode, which then is ForceMode::Force. The wrappers for
// AddForceAtPosition and AddTorque keep the same default, so a change to one belongs in all of
// them.
void AddForce(Rigidbody& body, glm::vec3 force, std::optional<ForceMode> mode) {
    body.AddForce(force, mode.value_or(ForceMode::Force));
}
void AddForceAtPosition(Rigidbody& body, glm::vec3 force, glm::vec3 point, std::optional<ForceMode> mode) {
    body.AddForceAtPosition(force, point, mode.value_or(ForceMode::Force));
}
void AddTorque(Rigidbody& body, glm::vec3 torque, std::optional<ForceMode> mode) {
    body.AddTorque(torque, mode.value_or(ForceMode::Force));
}

// Collects one bit per known layer name. Names of layers 0 and 3 give 1 | 8 = 9. A repeated name
// sets the same bit again and changes nothing, and an empty list gives 0, which selects no layer,
// whereas leaving out the mask of a cast selects all.
std::uint32_t LayerMask(std::vector<std::string> names) {
    std::uint32_t mask = 0;
    for (const std::string& name : names) {
        const int layer = Physics::NameToLayer(name);
        // A negative number marks an unknown name and has to be skipped, because shifting by a
        // negative count is undefined. The unsigned 1u keeps the shift for layer 31 within the
        // type.
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

}  // namespace

// Each Doc belongs to the binding just before it, so a new member inserted between a binding and
// its Doc would take over that text. Collider is registered ahead of the shapes that name it as
// their base.
void BindPhysics(Domain& domain) {
    domain.Class<Ray>("engine.Ray")
        .ValueType()
        .Doc("A ray: origin and unit direction (value type).")
        .Constructor<>()
        .Field<&Ray::origin>("origin")
        .Field<&Ray::direction>("direction");
    // No constructor is bound, unlike for Ray: scripts receive hits from the casts and do not
    // build them.
    domain.Class<RaycastHit>("engine.RaycastHit")
        .ValueType()
        .Doc("One hit of a ray cast (value type).")
        .Field<&RaycastHit::point>("point")
        .Field<&RaycastHit::normal>("normal")
        .Field<&RaycastHit::distance>("distance")
        .Field<&RaycastHit::collider>("collider");
    domain.Enum<ForceMode>("engine.ForceMode",
                           {{"Force", ForceMode::Force}, {"Impulse", ForceMode::Impulse}});
    // Raycast is one Lua name for two functions, told apart by the arguments: a Ray, or an origin
    // and a direction. GetMask is bound to the LayerMask function above.
    domain.Class<Physics>("engine.Physics")
        .Doc(
            "The physics world: layers (0..31; 0 \"Default\"), the collision matrix and ray casts. Layer "
            "masks "
            "are integers with bit n for layer n; every cast defaults to all layers and includes triggers.")
        .StaticOverloads<&RaycastRay, &Raycast>("Raycast")
        .Doc("The nearest hit along a ray (origin, direction or a Ray), or nil.")
        .Static<&RaycastAll>("RaycastAll")
        .Doc("Every hit, in no particular order (at most 64).")
        .Static<&SphereCastAll>("SphereCastAll")
        .Static<&Physics::NameToLayer>("NameToLayer")
        .Static<&Physics::LayerToName>("LayerToName")
        .Static<&Physics::SetLayerName>("SetLayerName")
        .Static<&LayerMask>("GetMask")
        .Doc("The mask of the named layers (unknown names add nothing).")
        .Static<&Physics::IgnoreLayerCollision>("IgnoreLayerCollision")
        .Static<&Physics::GetIgnoreLayerCollision>("GetIgnoreLayerCollision")
        .Static<&Physics::GetGravity>("GetGravity")
        .Static<&Physics::SetGravity>("SetGravity");
    // The class text goes on before Get and Add: a Doc documents what was bound last.
    GetAndAdd<Rigidbody>(domain.Class<Rigidbody>("engine.Rigidbody")
                             .Base<Component>()
                             .Doc("A simulated body; its colliders are those on its object."))
        .Property<&Rigidbody::GetVelocity, &Rigidbody::SetVelocity>("velocity")
        .Property<&Rigidbody::GetAngularVelocity, &Rigidbody::SetAngularVelocity>("angularVelocity")
        .Property<&Rigidbody::GetMass, &Rigidbody::SetMass>("mass")
        .Property<&Rigidbody::GetDrag, &Rigidbody::SetDrag>("drag")
        .Property<&Rigidbody::GetAngularDrag, &Rigidbody::SetAngularDrag>("angularDrag")
        .Property<&Rigidbody::IsKinematic, &Rigidbody::SetKinematic>("isKinematic")
        .Property<&Rigidbody::GetUseGravity, &Rigidbody::SetUseGravity>("useGravity")
        .Property<&Rigidbody::GetConstraints, &Rigidbody::SetConstraints>("constraints")
        .Method<&AddForce>("AddForce")
        .Doc("Force (default) acts during the next step; Impulse changes the velocity at once.")
        .Method("AddImpulse", [](Rigidbody& b, glm::vec3 f) { b.AddForce(f, ForceMode::Impulse); })
        .Method<&AddForceAtPosition>("AddForceAtPosition")
        .Method<&AddTorque>("AddTorque");
    // The members common to all shapes are bound once here; the classes below add just their own
    // dimensions. attachedRigidbody has a getter only, so scripts can read it but not assign it.
    GetAndAdd<Collider>(domain.Class<Collider>("engine.Collider").Base<Component>())
        .Property<&Collider::IsTrigger, &Collider::SetTrigger>("isTrigger")
        .Property<&Collider::GetCenter, &Collider::SetCenter>("center")
        .Property<&Collider::GetAttachedRigidbody>("attachedRigidbody");
    domain.Class<BoxCollider>("engine.BoxCollider")
        .Base<Collider>()
        .Property<&BoxCollider::GetSize, &BoxCollider::SetSize>("size");
    domain.Class<SphereCollider>("engine.SphereCollider")
        .Base<Collider>()
        .Property<&SphereCollider::GetRadius, &SphereCollider::SetRadius>("radius");
    domain.Class<CapsuleCollider>("engine.CapsuleCollider")
        .Base<Collider>()
        .Property<&CapsuleCollider::GetRadius, &CapsuleCollider::SetRadius>("radius")
        .Property<&CapsuleCollider::GetHeight, &CapsuleCollider::SetHeight>("height");
    // Both forms of SetMesh end in MeshCollider::SetMesh. The one that takes a loaded mesh goes
    // through SetMeshAsset, which refuses nil and passes on the positions and the indices of all
    // parts.
    domain.Class<MeshCollider>("engine.MeshCollider")
        .Base<Collider>()
        .Overloads<&SetMeshAsset, &MeshCollider::SetMesh>("SetMesh")
        .Doc(
            "A loaded engine.Mesh (all its parts), or triangles: vertices in the node's space and an index "
            "triple per triangle. The collider keeps a copy: unloading the mesh later leaves it as it is.")
        .Property<&MeshCollider::IsConvex, &MeshCollider::SetConvex>("convex")
        .Doc("Collide with the hull of the vertices instead (for moving bodies).");
    // The agent's own settings live on this component class, while its walks are started and
    // stopped through the statics of engine.NavMesh. The speed property and the static SetSpeed
    // reach the same setter, so the last write wins.
    GetAndAdd<NavMeshAgent>(domain.Class<NavMeshAgent>("engine.NavMeshAgent").Base<Component>())
        .Property<&NavMeshAgent::GetRadius, &NavMeshAgent::SetRadius>("radius")
        .Property<&NavMeshAgent::GetHeight, &NavMeshAgent::SetHeight>("height")
        .Property<&NavMeshAgent::GetBaseOffset, &NavMeshAgent::SetBaseOffset>("baseOffset")
        .Property<&NavMeshAgent::GetSpeed, &NavMeshAgent::SetSpeed>("speed")
        .Doc("Metres per second along a path (`engine.NavMesh.WalkTo`); negative raises.")
        .Property<&NavMeshAgent::IsEnabled, &NavMeshAgent::SetEnabled>("enabled")
        .Method<&NavMeshAgent::Move>("Move")
        .Doc("Moves along the navigation mesh's surface by an offset; false when off the mesh.")
        .Method<&NavMeshAgent::IsOnNavMesh>("IsOnNavMesh");
}

}  // namespace engine::script::bind
