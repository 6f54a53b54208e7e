#pragma once
// Triangle geometry read from glTF 2.0 (".gltf" with its buffers as further entries of the same
// bundle or as data URIs, or a binary ".glb"). Every mesh node of the file's scene is flattened into
// one vertex list in the file's own space, its node transforms applied; each glTF primitive becomes
// one part (sub-mesh), in file order, and a renderer's materials map to the parts by index.
//
// Bounded: the file, its buffers, its vertices and its indices are checked against the limits below
// before anything of that size is allocated, and every accessor is checked against its buffer, so a
// file that lies about its sizes is refused with a message naming it, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource;

struct MeshPart {
    std::vector<std::uint32_t> indices;  // triangles into the mesh's vertices
    std::string materialName;            // the glTF material's name, for authors; may be empty
};

class Mesh : public Asset {
public:
    static constexpr std::string_view kTypeName = "Mesh";
    static constexpr std::size_t kMaxFileBytes = 64u << 20;  // the file and all its buffers together
    static constexpr std::size_t kMaxVertices = 1u << 21;    // after flattening
    static constexpr std::size_t kMaxIndices = 3u * (1u << 21);

    explicit Mesh(std::string name) : Asset(std::move(name)) {}
    std::string_view GetTypeName() const override { return kTypeName; }

    const std::vector<glm::vec3>& GetPositions() const { return positions; }
    const std::vector<glm::vec3>& GetNormals() const { return normals; }  // empty or one per vertex
    const std::vector<glm::vec2>& GetUVs() const { return uvs; }          // empty or one per vertex
    const std::vector<MeshPart>& GetParts() const { return parts; }
    std::size_t GetTriangleCount() const;
    // Every part's indices in one list (what a collider, which has no parts, takes).
    std::vector<std::uint32_t> AllIndices() const;
    glm::vec3 GetBoundsMin() const { return boundsMin; }
    glm::vec3 GetBoundsMax() const { return boundsMax; }

    // Built in code (tests, generated geometry). Throws std::invalid_argument for an index out of
    // range or a part whose index count is not a multiple of 3.
    // `uvs` is empty or one per position.
    static std::shared_ptr<Mesh> FromTriangles(std::string name, std::vector<glm::vec3> positions,
                                               std::vector<MeshPart> parts, std::vector<glm::vec2> uvs = {});

    // A ".glb" (starts with "glTF") or a ".gltf" JSON text. Throws std::runtime_error naming the
    // source.
    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override;

private:
    friend struct MeshBuilder;
    void ComputeBounds();

    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<MeshPart> parts;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
};

}  // namespace engine
