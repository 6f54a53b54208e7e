/*
 * Exposes path queries and agent walks to Lua as static functions of engine.NavMesh. The queries
 * look up the active mesh on each call and keep no pointer to it, so a script may ask before a
 * level has one and simply gets an empty list or false. The walking functions take the agent as
 * their first argument and hand the work to it. BindNavigation registers them all together with
 * their Lua docs.
 */
#include <vector>

#include <glm/vec3.hpp>

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"

namespace engine::script::bind {

namespace {

// Class tag only: the hot-fix code reaches navigation through the statics.
struct NavMeshApi {};

std::vector<glm::vec3> CalculatePath(glm::vec3 from, glm::vec3 to) {
    std::vector<glm::vec3> corners;
    const NavMesh* mesh = NavMesh::GetActive();
    // Lua gets the same empty list for a missing mesh as for an unreachable point; HasMesh tells
    // the two cases apart.
    if (!mesh) return corners;
    // As high and wide as an ordinary character: a point up to 2 m above or below the surface is on it.
    mesh->FindPath(from, to, glm::vec3(0.6f, 2.1f, 0.6f), corners);
    return corners;
}

bool HasMesh() {
    return NavMesh::GetActive() != nullptr;
}

// A nil agent arrives as a null pointer, and the && answers false before SetDestination is
// reached.
bool WalkTo(NavMeshAgent* agent, glm::vec3 point) {
    return agent && agent->SetDestination(point);
}

bool IsWalking(NavMeshAgent* agent) {
    return agent && agent->HasPath();
}

float RemainingDistance(NavMeshAgent* agent) {
    // A nil agent also gives 0, so 0 alone does not prove that a walk has arrived.
    return agent ? agent->GetRemainingDistance() : 0.0f;
}

void Stop(NavMeshAgent* agent) {
    if (agent) agent->ResetPath();
}

void SetSpeed(NavMeshAgent* agent, float metresPerSecond) {
    if (agent) agent->SetSpeed(metresPerSecond);
}

}  // namespace

void BindNavigation(Domain& domain) {
    domain.Class<NavMeshApi>("engine.NavMesh")
        .Doc(
            "Path queries on the level's baked navigation mesh and walks of its agents (an NPC's "
            "`CharacterComponent.NavAgent`). Positions are world metres; a nil agent does nothing.")
        .Static<&HasMesh>("HasMesh")
        .Doc("Whether a level's navigation mesh is baked and active.")
        .Static<&CalculatePath>("CalculatePath")
        .Doc(
            "The corners of the shortest path from `from` to `to` (each within 2 m above or below the "
            "surface), both ends included; empty when there is no mesh or no path.")
        .Static<&WalkTo>("WalkTo")
        .Doc("Starts the agent walking to the point; true when a path was found.")
        .Static<&IsWalking>("IsWalking")
        .Doc("Whether the agent is on its way (false for nil).")
        .Static<&RemainingDistance>("RemainingDistance")
        .Doc("Metres left along the agent's path; 0 when it has none.")
        .Static<&Stop>("Stop")
        .Doc("Ends the agent's walk where it stands.")
        .Static<&SetSpeed>("SetSpeed")
        .Doc("The agent's walking speed in metres per second.");
}

}  // namespace engine::script::bind
