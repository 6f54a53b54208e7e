#pragma once
// The walkable surface of a level: a Detour mesh built with Recast from triangles (floors, ramps,
// obstacles). One mesh is active at a time; agents move along it. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {

struct NavMeshBuildSettings {
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    float agentHeight = 2.0f;
    float agentRadius = 0.3f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;  // degrees
};

class NavMeshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(NavMesh&&) noexcept;
    NavMesh& operator=(NavMesh&&) noexcept;

    // Throws NavMeshError when the geometry is empty, malformed (an index out of range) or yields
    // no walkable polygon.
    static NavMesh Build(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                         const NavMeshBuildSettings& settings = {});

    // The nearest point on the mesh within `extents` of `point` (half sizes per axis); false if none.
    bool FindNearest(const glm::vec3& point, const glm::vec3& extents, glm::vec3& onMesh) const;
    // Slides from `from` (on the mesh) towards `to`, stopping at the mesh's edges, and returns the end
    // point on the surface (its height from the mesh). Without path finding: walls are slid along.
    bool MoveAlongSurface(const glm::vec3& from, const glm::vec3& to, const glm::vec3& extents,
                          glm::vec3& result) const;

    enum class PathStatus { None, Partial, Complete };
    // The corners of the shortest path along the mesh from `from` to `to` (each snapped to the
    // mesh within `extents`), both ends included. Partial: `to` cannot be reached and the path
    // ends at the reachable point nearest to it. None (and no corners) when either end is off the
    // mesh. At most kMaxPathCorners corners.
    static constexpr int kMaxPathCorners = 256;
    PathStatus FindPath(const glm::vec3& from, const glm::vec3& to, const glm::vec3& extents,
                        std::vector<glm::vec3>& corners) const;
    std::size_t GetPolygonCount() const;

    // The mesh agents use; nullptr for none. The caller keeps ownership and must clear it first.
    static void SetActive(const NavMesh* mesh);
    static const NavMesh* GetActive();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace engine
