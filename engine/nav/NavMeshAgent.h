#pragma once
// A character's presence on the active navigation mesh. Displaced with Move, it slides along the
// surface (no path finding). Given a destination, it walks the mesh's shortest path there at its
// speed, one step per frame. Disabled agents and agents off the mesh do not move.
// Main thread only.
#include <vector>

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

    // Plans the path to `target` on the active mesh and starts walking it. False, with no path,
    // when there is no mesh or either end is off it; a goal that cannot be reached is walked
    // towards as near as the mesh allows (IsPathPartial).
    bool SetDestination(const glm::vec3& target);
    void ResetPath();
    bool HasPath() const { return next < path.size(); }
    bool IsPathPartial() const { return partial; }
    // Along the rest of the path; 0 without one.
    float GetRemainingDistance() const;
    const std::vector<glm::vec3>& GetPath() const { return path; }  // corners, the start included
    float GetSpeed() const { return speed; }
    void SetSpeed(float value);  // metres per second, >= 0

protected:
    void OnFrame() override;

private:
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0.0f;
    float speed = 3.5f;
    std::vector<glm::vec3> path;
    std::size_t next = 0;  // the corner walked towards
    bool partial = false;
};

}  // namespace engine
