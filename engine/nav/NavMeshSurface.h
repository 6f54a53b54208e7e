#pragma once
// The walkable surface of a level, baked from the level's fixed geometry when the level has been
// loaded: every enabled, non-trigger collider of the surface's scene that is not part of a body
// (boxes, spheres, capsules, mesh colliders with their triangles). The baked mesh becomes the
// active one (NavMesh::SetActive) until the surface is destroyed or another one bakes.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/nav/NavMesh.h"

namespace engine {

class NavMeshSurface : public Component {
public:
    NavMeshSurface();
    ~NavMeshSurface() override;

    NavMeshBuildSettings settings;  // agent radius, height, slope and step; cell sizes
    // How messages name this surface ("Arena.scene.json: /objects/0/components/1"); set by the
    // document reader.
    std::string where;

    static constexpr std::size_t kMaxTriangles = 4u << 20;

    // Collects the geometry and builds the mesh now, and makes it the active one. Throws
    // NavMeshError ("nothing to bake" when the scene has no fixed collider).
    void Bake();
    const NavMesh* GetMesh() const { return mesh.get(); }
    // The triangles the last bake used, in world space (for pictures and tests).
    const std::vector<glm::vec3>& GetBakedVertices() const { return vertices; }
    const std::vector<std::uint32_t>& GetBakedIndices() const { return indices; }

    // The fixed geometry of the scene of `anyObject`, appended in world space.
    static void CollectStaticGeometry(const Component& anyObject, std::vector<glm::vec3>& vertices,
                                      std::vector<std::uint32_t>& indices);

protected:
    // On the first frame, once every object of the level exists; a failure is an error line
    // naming the surface.
    void OnFirstFrame() override;
    void OnDestroy() override;

private:
    std::unique_ptr<NavMesh> mesh;
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};

}  // namespace engine
