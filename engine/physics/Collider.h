#pragma once
// Collision shapes. A collider on an object with a Rigidbody is part of that body; any other
// collider is fixed in the world and follows its node before every step (so moving the node moves
// it, as for a kinematic body). Triangle-mesh colliders are always fixed, even next to a body: a
// concave mesh has no mass distribution to simulate; a convex mesh collider (its vertices' hull)
// can be part of a moving body. A collider takes its object's layer at every step.
// Main thread only. Negative or non-finite sizes throw std::invalid_argument.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"

namespace engine {

class Rigidbody;

namespace detail {
struct ColliderState;
struct PhysicsWorldAccess;
}  // namespace detail

class Collider : public Component {
public:
    ~Collider() override;

    bool IsTrigger() const { return trigger; }
    void SetTrigger(bool value);
    // Offset of the shape from the node, in the node's space.
    glm::vec3 GetCenter() const { return center; }
    void SetCenter(const glm::vec3& value);
    // The body this collider is part of, or nullptr.
    Rigidbody* GetAttachedRigidbody() const;

protected:
    Collider();
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Rebuilds the shape after a size change.
    void ShapeChanged();

private:
    friend struct detail::PhysicsWorldAccess;
    std::unique_ptr<detail::ColliderState> state;
    glm::vec3 center{0.0f};
    bool trigger = false;
};

class BoxCollider : public Collider {
public:
    glm::vec3 GetSize() const { return size; }
    void SetSize(const glm::vec3& value);

private:
    glm::vec3 size{1.0f};
};

class SphereCollider : public Collider {
public:
    float GetRadius() const { return radius; }
    void SetRadius(float value);

private:
    float radius = 0.5f;
};

// Upright along the node's y axis; the height includes both caps (a height below twice the radius
// makes a sphere).
class CapsuleCollider : public Collider {
public:
    float GetRadius() const { return radius; }
    void SetRadius(float value);
    float GetHeight() const { return height; }
    void SetHeight(float value);

private:
    float radius = 0.5f;
    float height = 2.0f;
};

// A triangle mesh in the node's space; an index triple per triangle. Convex: the hull of the
// vertices instead, for moving bodies.
class MeshCollider : public Collider {
public:
    bool IsConvex() const { return convex; }
    void SetConvex(bool value);
    // Throws std::invalid_argument for an index count not divisible by 3, an index out of range or a
    // non-finite vertex.
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);
    const std::vector<glm::vec3>& GetVertices() const { return vertices; }
    const std::vector<std::uint32_t>& GetIndices() const { return indices; }

private:
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    bool convex = false;
};

}  // namespace engine
