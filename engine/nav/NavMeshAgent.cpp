#include "engine/nav/NavMeshAgent.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/Node.h"
#include "engine/nav/NavMesh.h"

namespace engine {

namespace {
void CheckSize(float v, const char* what) {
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
    return mesh->FindNearest(feet, glm::vec3(radius + 0.1f, height + 0.1f, radius + 0.1f), on);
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
