/*
 * Moves a node over the active mesh, by a single offset or along stored corners. SetDestination
 * fills the path, OnFrame spends each frame's distance on the corners from next onwards, and Move
 * makes the actual step for OnFrame and outside callers alike. The active mesh is fetched anew on
 * each call and not stored, so it may change between frames. Mesh points are at the feet,
 * baseOffset below the node, so positions are converted on the way in and out.
 */
#include "engine/nav/NavMeshAgent.h"

#include <cmath>
#include <stdexcept>

#include <glm/geometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMesh.h"

namespace engine {

namespace {
void CheckSize(float v, const char* what) {
    // The first test also rejects NaN. The setters call this before they assign, so a refused
    // value leaves the old one in place.
    if (!std::isfinite(v) || v < 0.0f)
        throw std::invalid_argument(std::string(what) + " must be finite and not negative");
}
}  // namespace

void NavMeshAgent::SetRadius(float value) {
    CheckSize(value, "agent radius");
    radius = value;
}

void NavMeshAgent::SetHeight(float value) {
    CheckSize(value, "agent height");
    height = value;
}

bool NavMeshAgent::IsOnNavMesh() const {
    const NavMesh* mesh = NavMesh::GetActive();
    if (!mesh || !IsActiveAndEnabled()) return false;
    glm::vec3 on;
    const glm::vec3 feet = GetNode().GetPosition() - glm::vec3(0, baseOffset, 0);
    // Half sizes: by default the box reaches 0.6 sideways and 2.1 up and down. The added 0.1 keeps
    // it from collapsing when radius or height is 0.
    return mesh->FindNearest(feet, glm::vec3(radius + 0.1f, height + 0.1f, radius + 0.1f), on);
}

void NavMeshAgent::SetSpeed(float value) {
    CheckSize(value, "agent speed");
    speed = value;
}

bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    // Comes first so that a failed request ends the old walk too.
    ResetPath();
    const NavMesh* mesh = NavMesh::GetActive();
    if (!mesh || !IsActiveAndEnabled()) return false;
    const glm::vec3 feet = GetNode().GetPosition() - glm::vec3(0, baseOffset, 0);
    const glm::vec3 extents(radius + 0.1f, height + 0.1f, radius + 0.1f);
    const NavMesh::PathStatus status = mesh->FindPath(feet, target, extents, path);
    if (status == NavMesh::PathStatus::None) return false;
    partial = status == NavMesh::PathStatus::Partial;
    // Corner 0 is the start, so walking begins at corner 1. A path of one corner also gives 1,
    // which HasPath reads as arrived.
    next = path.size() > 1 ? 1 : path.size();
    return true;
}

void NavMeshAgent::ResetPath() {
    path.clear();
    next = 0;
    partial = false;
}

float NavMeshAgent::GetRemainingDistance() const {
    if (!HasPath()) return 0.0f;
    const glm::vec3 feet = GetNode().GetPosition() - glm::vec3(0, baseOffset, 0);
    float d = glm::distance(feet, path[next]);
    for (std::size_t i = next + 1; i < path.size(); ++i) d += glm::distance(path[i - 1], path[i]);
    return d;
}

void NavMeshAgent::OnFrame() {
    if (!HasPath()) return;
    float budget = speed * Time::GetDeltaTime();
    // Corners closer than the step are passed in the same frame, so speed does not drop at them.
    while (budget > 0 && HasPath()) {
        const glm::vec3 feet = GetNode().GetPosition() - glm::vec3(0, baseOffset, 0);
        glm::vec3 to = path[next] - feet;
        const float left = glm::length(to);
        // At speed 3.5 and a frame of 0.02 s the budget is 0.07: a corner 0.05 away is passed and
        // 0.02 remains for the next. A distance of 0 is handled here as well, so the division
        // below has a positive divisor.
        if (left <= budget) {
            if (!Move(to)) {
                ResetPath();  // the mesh went away or the agent left it
                return;
            }
            budget -= left;
            ++next;
            continue;
        }
        if (!Move(to * (budget / left))) ResetPath();
        return;
    }
}

bool NavMeshAgent::Move(const glm::vec3& offset) {
    const NavMesh* mesh = NavMesh::GetActive();
    if (!mesh || !IsActiveAndEnabled()) return false;
    Node& node = GetNode();
    const glm::vec3 feet = node.GetPosition() - glm::vec3(0, baseOffset, 0);
    glm::vec3 end;
    // Search the mesh no further below the feet than the agent is tall: a node far above or below
    // the surface is not on it.
    const glm::vec3 extents(radius + 0.1f, height + 0.1f, radius + 0.1f);
    if (!mesh->MoveAlongSurface(feet, feet + offset, extents, end)) return false;
    node.SetPosition(end + glm::vec3(0, baseOffset, 0));
    return true;
}

}  // namespace engine
