#pragma once
// Navigation for the hot-fix code: the class "engine.NavMesh" with static path queries and walks
// of navigation-mesh agents (an NPC's CharacterComponent.NavAgent, say):
//   engine.NavMesh.CalculatePath(from, to)  -> list of Vector3 corners, empty when there is none
//   engine.NavMesh.WalkTo(agent, point)      -> true when a path was found and the walk started
//   engine.NavMesh.IsWalking(agent), .RemainingDistance(agent), .Stop(agent)
//   engine.NavMesh.SetSpeed(agent, metresPerSecond)
//   engine.NavMesh.HasMesh()                 -> whether a level's mesh is baked and active
namespace engine::script {
class Domain;
}

namespace Orn {

void BindNavigationClasses(engine::script::Domain& domain);

}  // namespace Orn
