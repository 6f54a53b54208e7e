/*
 * Gives a projectile the collider and frozen body it needs, then routes each contact by the layer
 * of what was hit: entities are reported by Id and pushed, things are pushed and lose HP, and hits
 * outside the entity layer go to the general callback. The pickup trigger at the end turns an
 * entering object's name into a number.
 */
#include "shell/world/BulletCollider.h"

#include <charconv>

#include <glm/geometric.hpp>

#include "engine/core/SceneObject.h"
#include "shell/world/LayerSetting.h"

void BulletCollider::OnCreate() {
    engine::SceneObject& o = GetSceneObject();
    engine::Collider* col = o.GetComponentInChildren<engine::Collider>();
    if (!col) {
        auto* sphere = o.AddComponent<engine::SphereCollider>();
        sphere->SetRadius(kDefaultRadius);
        col = sphere;
    }
    Collision = col;
    engine::Rigidbody* body = o.GetComponent<engine::Rigidbody>();
    if (!body) body = o.AddComponent<engine::Rigidbody>();
    body->SetConstraints(engine::FreezeAll);
    body->SetMass(1.0f);
    Rigidbody = body;
}

::ColliderData* BulletCollider::getColliderData(engine::Collider& col) const {
    ::ColliderData* own = ColliderData.Get();
    if (!own) return nullptr;
    // The nearest ColliderData decides alone: if it is refused, the search does not go on to a
    // farther ancestor.
    for (engine::Node* n = &col.GetNode(); n; n = n->GetParent()) {
        ::ColliderData* data = n->GetSceneObject().GetComponent<::ColliderData>();
        if (!data) continue;
        if (data == own || data->Group == own->Group || data->Invalid) return nullptr;
        return data;
    }
    return nullptr;
}

void BulletCollider::OnCollisionEnter(const engine::Collision& collision) {
    if (!onCollisionEnter || collision.contacts.empty() || !collision.collider) return;
    const glm::vec3 p = collision.contacts[0].point;
    engine::Node& node = GetNode();
    const glm::vec3 forward = node.GetRotation() * glm::vec3(0, 0, 1);
    // Pushing from a point two units back tilts the force towards the contact. From the origin
    // facing +z, a contact at (1, 0, 0) gives toward (1, 0, 2), mostly forward and partly
    // sideways. A contact at that very point has no direction, so forward is used.
    const glm::vec3 behind = node.GetPosition() - forward * 2.0f;
    const glm::vec3 toward = p - behind;
    const glm::vec3 u = glm::length(toward) > 1e-6f ? glm::normalize(toward) : forward;
    engine::Collider& hit = *collision.collider;
    const int layer = hit.GetSceneObject().GetLayer();
    engine::Rigidbody* body = collision.rigidbody;
    if (layer == LayerSetting::Entity()) {
        ::ColliderData* data = getColliderData(hit);
        // An entity of the own group ends here, with neither callback called.
        if (!data) return;
        engine::Handle<engine::Rigidbody> bodyHandle(body);
        onCollisionEnter(data->Id, p);
        // The callback may have destroyed the target.
        if (data->IsSuper || !bodyHandle) return;
        bodyHandle->AddForceAtPosition(u * Power * kEntityPush, p, engine::ForceMode::Force);
        return;
    }
    engine::Handle<engine::Collider> hitHandle(hit);
    if (layer == LayerSetting::Thing()) {
        if (body) body->AddForceAtPosition(u * Power * kThingPush, p, engine::ForceMode::Force);
        ThingComponent* thing = hit.GetSceneObject().GetComponent<ThingComponent>();
        // The test before the subtraction keeps a spent thing from being reported again: with HP 5
        // and Attack 3, the second hit reaches -1 and reports, and a third changes nothing.
        if (thing && thing->HP > 0) {
            thing->HP -= Attack;
            if (thing->HP <= 0 && onThingDestroy) onThingDestroy(thing);
        }
    }
    if (onCollisionOtherEnter) onCollisionOtherEnter(layer, p);
}

void DropItemComponent::OnTriggerEnter(engine::Collider& other) {
    if (!onTriggerEnter) return;
    const std::string& name = other.GetSceneObject().GetName();
    std::int32_t k = 0;
    const char* first = name.data();
    const char* last = first + name.size();
    if (first != last && *first == '+') ++first;  // a signed decimal may carry its sign
    // Requiring the parse to end at last rejects names such as "12a".
    const auto [end, ec] = std::from_chars(first, last, k);
    // Not a whole number (or out of range): not a pickup.
    if (ec != std::errc{} || end != last || first == last) return;
    if (k != 0) onTriggerEnter(k);
}
