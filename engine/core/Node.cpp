/*
 * Keeps the parent and child links of the hierarchy consistent and converts poses between local
 * and world space. Only local values are stored; world values are recomputed on each call by
 * recursing through the parents, so there is no cache to invalidate but deep nodes cost more.
 * Reparenting uses the same getters and setters to carry a world pose across.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine {

void Node::SetParent(Node* newParent, bool keepWorld) {
    if (newParent == parent) return;
    // Refusing cycles keeps the upward walks and recursions finite. It happens before any change,
    // so a throw here leaves the hierarchy as it was.
    if (newParent == this || (newParent && newParent->IsChildOf(*this)))
        throw std::invalid_argument("a node cannot become a child of itself or of its own descendant");

    // These must be read before relinking, since each is computed through the old parent.
    const glm::vec3 worldPosition = GetPosition();
    const glm::quat worldRotation = GetRotation();
    const glm::vec3 worldScale = GetLossyScale();
    const bool wasActive = owner.IsActiveInHierarchy();

    if (parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent = newParent;
    if (parent) {
        parent->children.push_back(this);
        Scene* target = parent->owner.GetScene();
        // Compared after linking; becoming a root skips this branch, so the node stays in its
        // current scene.
        if (target != owner.GetScene()) detail::WorldAccess::MoveTree(owner, *target);
    }

    if (keepWorld) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        const glm::vec3 parentScale = parent ? parent->GetLossyScale() : glm::vec3(1.0f);
        // Works per axis: world scale 6 under a parent scale of 2 gives local scale 3. An axis
        // where the parent's scale is 0 keeps its old local value, avoiding a division by zero.
        for (int i = 0; i < 3; ++i)
            if (parentScale[i] != 0.0f) localScale[i] = worldScale[i] / parentScale[i];
    }
    if (wasActive != owner.IsActiveInHierarchy()) detail::WorldAccess::RefreshTree(owner);
}

bool Node::IsChildOf(const Node& ancestor) const {
    for (const Node* p = parent; p; p = p->parent)
        if (p == &ancestor) return true;
    return false;
}

Node* Node::Find(std::string_view path) const {
    const Node* at = this;
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // Catches an empty path as well as a leading, doubled or trailing slash: "a/" leaves an
        // empty rest after "a".
        if (part.empty()) return nullptr;
        const Node* next = nullptr;
        for (const Node* child : at->children)
            if (child->owner.GetName() == part) {
                next = child;
                // There is no backtracking: if the first "a" lacks a "b", "a/b" fails even when a
                // later sibling "a" has one.
                break;
            }
        if (!next) return nullptr;
        if (slash == std::string_view::npos) return const_cast<Node*>(next);
        at = next;
        path.remove_prefix(slash + 1);
    }
}

glm::vec3 Node::GetPosition() const {
    return parent ? glm::vec3(parent->GetLocalToWorld() * glm::vec4(localPosition, 1.0f)) : localPosition;
}

void Node::SetPosition(const glm::vec3& world) {
    localPosition = parent ? glm::vec3(parent->GetWorldToLocal() * glm::vec4(world, 1.0f)) : world;
}

glm::quat Node::GetRotation() const {
    return parent ? parent->GetRotation() * localRotation : localRotation;
}

void Node::SetRotation(const glm::quat& world) {
    // Undoes the parent's world rotation, so that GetRotation multiplies back to the requested
    // value. Normalizing keeps rounding errors from building up.
    localRotation = glm::normalize(parent ? glm::inverse(parent->GetRotation()) * world : world);
}

glm::vec3 Node::GetLossyScale() const {
    return parent ? parent->GetLossyScale() * localScale : localScale;
}

glm::mat4 Node::GetLocalToWorld() const {
    // Read right to left: a point is scaled, then rotated, then translated.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                      glm::scale(glm::mat4(1.0f), localScale);
    return parent ? parent->GetLocalToWorld() * local : local;
}

glm::mat4 Node::GetWorldToLocal() const {
    return glm::inverse(GetLocalToWorld());
}

}  // namespace engine
