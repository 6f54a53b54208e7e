#pragma once
// A character's presence on the active navigation mesh. Displaced with Move, it slides along the
// surface (no path finding). Disabled agents and agents off the mesh do not move.
// Main thread only.
#include <glm/vec3.hpp>

#include "engine/core/Component.h"

namespace engine {

class NavMeshAgent : public Component {
public:
    float GetRadius() const { return radius; }
    void SetRadius(float value);  // >= 0
    float GetHeight() const { return height; }
    void SetHeight(float value);  // >= 0
    // Height of the node above the mesh surface.
    float GetBaseOffset() const { return baseOffset; }
    void SetBaseOffset(float value) { baseOffset = value; }

    // Moves the node by `offset` along the active mesh. Returns false, and leaves the node where it
    // is, when the agent is disabled, no mesh is active or the node is not over the mesh.
    bool Move(const glm::vec3& offset);
    // True when the node stands over the active mesh (within the agent's radius and height).
    bool IsOnNavMesh() const;

private:
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0.0f;
};

}  // namespace engine
