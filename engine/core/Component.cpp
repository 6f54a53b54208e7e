/*
 * Ties a component to its scene object: name and node come from the owner, and enabled changes and
 * destruction are passed on to the world's lists.
 */
#include "engine/core/Component.h"

#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine {

Component::~Component() {
    if (owner) detail::WorldAccess::Unregister(*this);
}

const std::string& Component::GetName() const {
    return owner ? owner->GetName() : Object::GetName();
}

void Component::SetName(std::string value) {
    if (owner)
        owner->SetName(std::move(value));
    else
        Object::SetName(std::move(value));
}

// Needs an owner, so a constructor must not call it.
Node& Component::GetNode() const {
    return owner->GetNode();
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    if (owner) detail::WorldAccess::Reconcile(*this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled && owner && owner->IsActiveInHierarchy();
}

}  // namespace engine
