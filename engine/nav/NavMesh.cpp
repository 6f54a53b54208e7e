/*
 * Turns loose triangles into a single-tile Detour mesh and answers point and path queries on it.
 * Build runs the Recast stages in a fixed order, each reading what an earlier one produced, then
 * packs the result into one block of memory that the Detour mesh takes over. The queries first
 * snap their start points to a polygon with findNearestPoly and work on from there. They report
 * failure through their return value, while Build throws. The mesh shared by agents is a plain
 * pointer, set from outside.
 */
#include "engine/nav/NavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Not owned. The destructor resets it when the active mesh is destroyed, so that GetActive does
// not hand out a dead pointer.
const NavMesh* activeMesh = nullptr;

// The free function is a template argument, so the deleter holds no state, and a throw between two
// stages of Build still releases what the earlier stages allocated.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using Compact = std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using Contours = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using Detail = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

}  // namespace

// Owns both Detour objects and keeps their types out of the header.
struct NavMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    // The query works on the mesh, so it goes first. Either pointer can still be null when Build
    // throws halfway; the Detour functions accept that.
    ~Impl() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Defined here, where Impl is complete, because unique_ptr must know the type to delete it. A mesh
// that is default-made or moved from has no impl: its queries answer false, None or 0.
NavMesh::NavMesh() = default;
NavMesh::~NavMesh() {
    if (activeMesh == this) activeMesh = nullptr;
}
NavMesh::NavMesh(NavMesh&&) noexcept = default;
NavMesh& NavMesh::operator=(NavMesh&&) noexcept = default;

NavMesh NavMesh::Build(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                       const NavMeshBuildSettings& st) {
    if (vertices.empty() || indices.empty() || indices.size() % 3 != 0)
        throw NavMeshError("navigation mesh geometry needs vertices and whole triangles");
    // The indices are used on a raw float array further down, where a bad one would read past the
    // end.
    for (std::uint32_t i : indices)
        if (i >= vertices.size()) throw NavMeshError("navigation mesh geometry has an index out of range");
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = st.cellSize;
    cfg.ch = st.cellHeight;
    cfg.walkableSlopeAngle = st.agentMaxSlope;
    // Sizes become whole cells, rounded against the agent: height and radius up, climb down. With
    // the default settings 2.0 / 0.1 gives 20 and 0.4 / 0.1 gives 4, while 0.3 / 0.2 = 1.5 becomes
    // 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(st.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(st.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(st.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas are counted in cells: at a cell size of 0.2, 64 cells are 2.56 square units and 400
    // are 16. Isolated regions below the first are dropped; those below the second are merged into
    // a neighbour where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Six is the most that Detour accepts.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    const float* verts = &vertices[0].x;
    const int nv = static_cast<int>(vertices.size());
    const int nt = static_cast<int>(indices.size() / 3);
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The grid is allocated up front: a tiny cell over a large level would ask for gigabytes.
    constexpr long long kMaxCells = 4096LL * 4096LL;
    // The product is taken in 64 bits because two int sizes could overflow. The total is what
    // counts, so 8192 x 2048 still passes. Bounds that round to 0 cells on one side are refused
    // too.
    if (cfg.width <= 0 || cfg.height <= 0 || static_cast<long long>(cfg.width) * cfg.height > kMaxCells)
        throw NavMeshError("navigation mesh: " + std::to_string(cfg.width) + " x " +
                           std::to_string(cfg.height) +
                           " cells exceed the limit of 4096 x 4096 (use a larger cell size)");
    const std::vector<int> tris(indices.begin(), indices.end());

    Heightfield hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        throw NavMeshError("navigation mesh: cannot make the height field");
    // Area 0 means not walkable. The next call marks just the triangles within the slope limit;
    // steep ones are still rasterised, so that they act as obstacles.
    std::vector<unsigned char> areas(nt, 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nv, tris.data(), areas.data(), nt, *hf, cfg.walkableClimb))
        throw NavMeshError("navigation mesh: cannot rasterise the geometry");
    // This filter makes low steps walkable again, so it runs before the two that remove ledges and
    // spans with too little headroom. Run last, it could bring back what they took away.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    Compact chf(rcAllocCompactHeightfield());
    // The chain stops at the first stage that fails, since the later ones need its result. Erosion
    // precedes the regions so that these keep the agent's radius away from walls, which lets the
    // queries treat the agent as a point.
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        throw NavMeshError("navigation mesh: cannot build regions");
    Contours cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        throw NavMeshError("navigation mesh: cannot build contours");
    PolyMesh pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        throw NavMeshError("navigation mesh: cannot build polygons");
    Detail dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        throw NavMeshError("navigation mesh: cannot build the detail mesh");
    if (pmesh->npolys == 0) throw NavMeshError("navigation mesh: the geometry has no walkable surface");
    for (int i = 0; i < pmesh->npolys; ++i) {
        // Detour uses the area as an index into the filter's cost table, so Recast's marker is
        // replaced by 0.
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = 0;
        // A filter with default settings rejects polygons whose flags are 0, so without this no
        // query would find anything.
        pmesh->flags[i] = 1;
    }

    // Borrows the arrays of pmesh and dmesh. dtCreateNavMeshData copies them into its own block,
    // so both may be freed when Build returns.
    dtNavMeshCreateParams p{};
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = dmesh->meshes;
    p.detailVerts = dmesh->verts;
    p.detailVertsCount = dmesh->nverts;
    p.detailTris = dmesh->tris;
    p.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts in cfg.
    p.walkableHeight = st.agentHeight;
    p.walkableRadius = st.agentRadius;
    p.walkableClimb = st.agentMaxClimb;
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) throw NavMeshError("navigation mesh: cannot pack the mesh");

    NavMesh out;
    out.impl = std::make_unique<Impl>();
    out.impl->mesh = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA a successful init hands the block to the mesh. Until then it belongs
    // to Build, hence the dtFree on failure.
    if (!out.impl->mesh || dtStatusFailed(out.impl->mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        throw NavMeshError("navigation mesh: cannot load the mesh");
    }
    out.impl->query = dtAllocNavMeshQuery();
    // 256 is the size of the query's node pool, which bounds how much one search can explore.
    if (!out.impl->query || dtStatusFailed(out.impl->query->init(out.impl->mesh, 256)))
        throw NavMeshError("navigation mesh: cannot make a query");
    return out;
}

bool NavMesh::FindNearest(const glm::vec3& point, const glm::vec3& extents, glm::vec3& onMesh) const {
    if (!impl) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    // Success with a ref of 0 means that no polygon lies in the box. onMesh is then left as it
    // was.
    if (dtStatusFailed(impl->query->findNearestPoly(&point.x, &extents.x, &impl->filter, &ref, nearest)) ||
        !ref)
        return false;
    onMesh = {nearest[0], nearest[1], nearest[2]};
    return true;
}

bool NavMesh::MoveAlongSurface(const glm::vec3& from, const glm::vec3& to, const glm::vec3& extents,
                               glm::vec3& result) const {
    if (!impl) return false;
    dtPolyRef start = 0;
    float nearest[3];
    if (dtStatusFailed(impl->query->findNearestPoly(&from.x, &extents.x, &impl->filter, &start, nearest)) ||
        !start)
        return false;
    constexpr int kMaxVisited = 16;
    dtPolyRef visited[kMaxVisited];
    int nvisited = 0;
    float end[3];
    if (dtStatusFailed(impl->query->moveAlongSurface(start, nearest, &to.x, &impl->filter, end, visited,
                                                     &nvisited, kMaxVisited)))
        return false;
    // moveAlongSurface does not fit the height to the ground, so it is read from the last polygon
    // visited. If that lookup fails, h keeps end[1].
    float h = end[1];
    if (nvisited > 0) impl->query->getPolyHeight(visited[nvisited - 1], end, &h);
    result = {end[0], h, end[2]};
    return true;
}

// Works in two stages: findPath yields a corridor of neighbouring polygons, then findStraightPath
// pulls a line tight through it, and its bends are the corners.
NavMesh::PathStatus NavMesh::FindPath(const glm::vec3& from, const glm::vec3& to, const glm::vec3& extents,
                                      std::vector<glm::vec3>& corners) const {
    corners.clear();
    if (!impl) return PathStatus::None;
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(impl->query->findNearestPoly(&from.x, &extents.x, &impl->filter, &startRef, start)) ||
        !startRef)
        return PathStatus::None;
    if (dtStatusFailed(impl->query->findNearestPoly(&to.x, &extents.x, &impl->filter, &endRef, end)) ||
        !endRef)
        return PathStatus::None;
    constexpr int kMaxPolys = 512;
    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    const dtStatus found =
        impl->query->findPath(startRef, endRef, start, end, &impl->filter, polys, &npolys, kMaxPolys);
    if (dtStatusFailed(found) || npolys == 0) return PathStatus::None;
    // A partial corridor ends in another polygon than the goal's: aim at its nearest point.
    float goal[3] = {end[0], end[1], end[2]};
    // Either sign is enough: the search reports a partial result, or the corridor stops short of
    // endRef.
    const bool partial = dtStatusDetail(found, DT_PARTIAL_RESULT) || polys[npolys - 1] != endRef;
    if (partial) impl->query->closestPointOnPoly(polys[npolys - 1], end, goal, nullptr);
    float points[kMaxPathCorners * 3];
    int npoints = 0;
    if (dtStatusFailed(impl->query->findStraightPath(start, goal, polys, npolys, points, nullptr, nullptr,
                                                     &npoints, kMaxPathCorners)))
        return PathStatus::None;
    for (int i = 0; i < npoints; ++i)
        corners.emplace_back(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
    return partial ? PathStatus::Partial : PathStatus::Complete;
}

std::size_t NavMesh::GetPolygonCount() const {
    if (!impl || !impl->mesh) return 0;
    std::size_t n = 0;
    const dtNavMesh& mesh = *impl->mesh;
    // Tile slots that are not in use have no header and are skipped.
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = mesh.getTile(i); tile && tile->header)
            n += static_cast<std::size_t>(tile->header->polyCount);
    return n;
}

void NavMesh::SetActive(const NavMesh* mesh) {
    activeMesh = mesh;
}

const NavMesh* NavMesh::GetActive() {
    return activeMesh;
}

}  // namespace engine
