#pragma once
// The place of a scene object in the hierarchy and its pose. Owned by its scene object; parents
// refer to children and back without owning them. Main thread only.
// Local values are relative to the parent; world values are composed through every ancestor
// as translation * rotation * scale.
#include <cstddef>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

class SceneObject;
namespace detail {
struct WorldAccess;
}

class Node {
public:
    explicit Node(SceneObject& owner) : owner(owner) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    SceneObject& GetSceneObject() const { return owner; }

    Node* GetParent() const { return parent; }
    // nullptr makes it a root of its scene. With keepWorld the world position, rotation and scale
    // stay as they were (the scale as far as a scale can be kept under rotated, non-uniformly scaled
    // parents); otherwise the local values stay. A parent in another scene moves this subtree into
    // that scene. Activation changes that follow are delivered at once. Making a node its own
    // ancestor throws std::invalid_argument.
    void SetParent(Node* newParent, bool keepWorld = true);
    bool IsChildOf(const Node& ancestor) const;  // true for any depth, false for itself

    std::size_t GetChildCount() const { return children.size(); }
    // nullptr when out of range.
    Node* GetChild(std::size_t index) const { return index < children.size() ? children[index] : nullptr; }
    // A direct child by name, or a path "a/b/c" below this node; inactive children count; the
    // first match at each step wins. nullptr if none or if the path has an empty part.
    Node* Find(std::string_view nameOrSlashPath) const;

    glm::vec3 GetLocalPosition() const { return localPosition; }
    void SetLocalPosition(const glm::vec3& value) { localPosition = value; }
    glm::quat GetLocalRotation() const { return localRotation; }
    void SetLocalRotation(const glm::quat& value) { localRotation = glm::normalize(value); }
    glm::vec3 GetLocalScale() const { return localScale; }
    void SetLocalScale(const glm::vec3& value) { localScale = value; }

    glm::vec3 GetPosition() const;
    void SetPosition(const glm::vec3& world);
    glm::quat GetRotation() const;
    void SetRotation(const glm::quat& world);
    // The product of the local scales up the hierarchy: exact unless a rotated parent is scaled
    // non-uniformly, in which case no single scale describes the node.
    glm::vec3 GetLossyScale() const;

    glm::mat4 GetLocalToWorld() const;
    glm::mat4 GetWorldToLocal() const;

private:
    friend class SceneObject;
    friend struct detail::WorldAccess;

    SceneObject& owner;
    Node* parent = nullptr;
    std::vector<Node*> children;
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};
};

}  // namespace engine
