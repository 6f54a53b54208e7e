#include "shell/script/bindings/NavigationBindings.h"

#include <vector>

#include <glm/vec3.hpp>

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/script/Domain.h"

namespace Orn {

namespace {

// Class tag only: the hot-fix code reaches navigation through the statics.
struct NavMeshApi {};

std::vector<glm::vec3> CalculatePath(glm::vec3 from, glm::vec3 to) {
    std::vector<glm::vec3> corners;
    const engine::NavMesh* mesh = engine::NavMesh::GetActive();
    if (!mesh) return corners;
    // As high and wide as an ordinary character: a point up to 2 m above or below the surface is on it.
    mesh->FindPath(from, to, glm::vec3(0.6f, 2.1f, 0.6f), corners);
    return corners;
}

}  // namespace

void BindNavigationClasses(engine::script::Domain& domain) {
    domain.Class<NavMeshApi>("engine.NavMesh")
        .Static("HasMesh", [] { return engine::NavMesh::GetActive() != nullptr; })
        .Static("CalculatePath", &CalculatePath)
        .Static("WalkTo", [](engine::NavMeshAgent* agent,
                             glm::vec3 point) { return agent && agent->SetDestination(point); })
        .Static("IsWalking", [](engine::NavMeshAgent* agent) { return agent && agent->HasPath(); })
        .Static("RemainingDistance",
                [](engine::NavMeshAgent* agent) { return agent ? agent->GetRemainingDistance() : 0.0f; })
        .Static("Stop",
                [](engine::NavMeshAgent* agent) {
                    if (agent) agent->ResetPath();
                })
        .Static("SetSpeed", [](engine::NavMeshAgent* agent, float speed) {
            if (agent) agent->SetSpeed(speed);
        });
}

}  // namespace Orn
