/*
 * Gathers the scene's colliders as world-space triangles, bakes them into a NavMesh and makes it
 * active. The scene is walked from its root objects down through the child nodes, and the shapes
 * append to one shared Sink, with round ones approximated by flat faces. Bake swaps the mesh only
 * once the new one is built, so a failed bake leaves the earlier one in use. The surface withdraws
 * its mesh before destroying it, but only while that mesh is still the active one, since another
 * surface may have taken over.
 */
#include "engine/nav/NavMeshSurface.h"

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace engine {

namespace {

struct Sink {
    std::vector<glm::vec3>& vertices;
    std::vector<std::uint32_t>& indices;

    // Called before a shape is added, so that an oversized mesh is refused before it is copied.
    // The limit applies to the running total: 4194304 triangles.
    void Check(std::size_t more) const {
        if (indices.size() / 3 + more > NavMeshSurface::kMaxTriangles)
            throw NavMeshError(fmt::format("navigation mesh: the level has more than {} triangles to bake",
                                           NavMeshSurface::kMaxTriangles));
    }
    std::uint32_t Add(const glm::mat4& m, glm::vec3 p) {
        vertices.push_back(glm::vec3(m * glm::vec4(p, 1.0f)));
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.insert(indices.end(), {a, b, c});
    }
};

void Box(Sink& s, const glm::mat4& m, glm::vec3 half) {
    s.Check(12);
    std::uint32_t v[8];
    // The bits of i choose the signs of x, y and z: corner 6 is binary 110, so it lies at -x, +y,
    // +z.
    for (int i = 0; i < 8; ++i)
        v[i] = s.Add(m, {i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z});
    // Counter-clockwise seen from outside, so that the top faces point up for the slope test.
    const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {1, 3, 7, 5},
                             {0, 4, 6, 2}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto& f : faces) {
        s.Triangle(v[f[0]], v[f[1]], v[f[2]]);
        s.Triangle(v[f[0]], v[f[2]], v[f[3]]);
    }
}

// A sphere of radius r stretched by `stretch` above and below its equator (a capsule).
void Round(Sink& s, const glm::mat4& m, float r, float stretch) {
    constexpr int kSides = 12, kRings = 6;
    // 6 bands of 12 quads with two triangles each make 144. The 12 points of a pole ring coincide,
    // so some triangles there have no area.
    s.Check(kSides * kRings * 2);
    std::vector<std::uint32_t> ids;
    for (int ring = 0; ring <= kRings; ++ring)
        for (int side = 0; side < kSides; ++side) {
            const float lat = glm::pi<float>() * (float(ring) / kRings - 0.5f);
            const float lon = 2 * glm::pi<float>() * float(side) / kSides;
            glm::vec3 p{r * std::cos(lat) * std::cos(lon), r * std::sin(lat),
                        r * std::cos(lat) * std::sin(lon)};
            // Ring 3 is the equator and moves up with the upper half, so the band between rings 2
            // and 3 stretches into the side wall.
            p.y += ring * 2 >= kRings ? stretch : -stretch;
            ids.push_back(s.Add(m, p));
        }
    for (int ring = 0; ring < kRings; ++ring)
        for (int side = 0; side < kSides; ++side) {
            // The modulo joins side 11 back to side 0.
            const auto at = [&](int rr, int ss) { return ids[std::size_t(rr * kSides + (ss % kSides))]; };
            s.Triangle(at(ring, side), at(ring + 1, side), at(ring + 1, side + 1));
            s.Triangle(at(ring, side), at(ring + 1, side + 1), at(ring, side + 1));
        }
}

void Collect(const SceneObject& object, Sink& s) {
    // Returning here leaves out the children as well.
    if (!object.IsActiveInHierarchy()) return;
    for (Collider* c : object.GetComponents<Collider>()) {
        // A trigger blocks nothing, and a body may move away after the bake.
        if (!c->IsActiveAndEnabled() || c->IsTrigger() || c->GetAttachedRigidbody()) continue;
        // The centre is in the object's local space, so it is applied before the object's own
        // transform.
        const glm::mat4 m = glm::translate(object.GetNode().GetLocalToWorld(), c->GetCenter());
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            Box(s, m, box->GetSize() * 0.5f);
        } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
            Round(s, m, sphere->GetRadius(), 0);
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            // The height includes both caps: height 2 and radius 0.5 give a stretch of 0.5. A
            // capsule shorter than its caps becomes a sphere.
            Round(s, m, cap->GetRadius(), std::max(0.0f, cap->GetHeight() * 0.5f - cap->GetRadius()));
        } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
            s.Check(mesh->GetIndices().size() / 3);
            // A mesh's indices count from its own first vertex. After one box, which adds 8
            // vertices, its index 2 becomes 10.
            const std::uint32_t first = static_cast<std::uint32_t>(s.vertices.size());
            for (const glm::vec3& p : mesh->GetVertices()) s.Add(m, p);
            for (std::uint32_t i : mesh->GetIndices()) s.indices.push_back(first + i);
        }
    }
    const Node& n = object.GetNode();
    for (std::size_t i = 0; i < n.GetChildCount(); ++i) Collect(n.GetChild(i)->GetSceneObject(), s);
}

}  // namespace

NavMeshSurface::NavMeshSurface() = default;
NavMeshSurface::~NavMeshSurface() {
    if (mesh && NavMesh::GetActive() == mesh.get()) NavMesh::SetActive(nullptr);
}

// Appends without clearing, and adds nothing when the object is in no scene.
void NavMeshSurface::CollectStaticGeometry(const Component& anyObject, std::vector<glm::vec3>& vertices,
                                           std::vector<std::uint32_t>& indices) {
    Sink sink{vertices, indices};
    const Scene* scene = anyObject.GetSceneObject().GetScene();
    if (!scene) return;
    for (SceneObject* root : scene->GetRootObjects()) Collect(*root, sink);
}

void NavMeshSurface::Bake() {
    vertices.clear();
    indices.clear();
    CollectStaticGeometry(*this, vertices, indices);
    if (indices.empty())
        throw NavMeshError(
            fmt::format("nothing to bake: scene \"{}\" has no fixed, solid collider",
                        GetSceneObject().GetScene() ? GetSceneObject().GetScene()->GetName() : ""));
    // Moved to the heap before it becomes active, because SetActive keeps the address of the
    // object.
    auto made = std::make_unique<NavMesh>(NavMesh::Build(vertices, indices, settings));
    // The assignment below destroys the old mesh, so it is withdrawn first.
    if (mesh && NavMesh::GetActive() == mesh.get()) NavMesh::SetActive(nullptr);
    mesh = std::move(made);
    NavMesh::SetActive(mesh.get());
}

void NavMeshSurface::OnFirstFrame() {
    try {
        Bake();
    } catch (const std::exception& e) {
        Log::Error(fmt::format("{}: navigation mesh surface: {}",
                               where.empty() ? GetSceneObject().GetName() : where, e.what()));
    }
}

void NavMeshSurface::OnDestroy() {
    // The mesh itself lives on until the destructor, so GetMesh still returns it after this.
    if (mesh && NavMesh::GetActive() == mesh.get()) NavMesh::SetActive(nullptr);
}

}  // namespace engine
