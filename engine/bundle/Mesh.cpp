// glTF 2.0 through TinyGLTF (Debian's shared libtinygltf); images of the file are ignored, since
// textures come from the bundle's materials.
#include "engine/bundle/Mesh.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "engine/bundle/AssetDecoders.h"
#include "engine/core/RelativePath.h"

namespace engine {

// The division is exact for parts from FromTriangles, which refuses broken triangles, and from
// Triangulate, which emits three indices at a time. Parts of 6 and 9 indices give 2 + 3 = 5.
std::size_t Mesh::GetTriangleCount() const {
    std::size_t n = 0;
    for (const MeshPart& p : parts) n += p.indices.size() / 3;
    return n;
}

// Joins the lists in part order. No index needs shifting, because the parts already index the one
// shared positions array; which part a triangle came from is lost.
std::vector<std::uint32_t> Mesh::AllIndices() const {
    std::vector<std::uint32_t> indices;
    indices.reserve(GetTriangleCount() * 3);
    for (const MeshPart& part : parts)
        indices.insert(indices.end(), part.indices.begin(), part.indices.end());
    return indices;
}

// Swapping with an empty temporary gives the memory back at once, where clear() would keep the
// capacity. The bounds keep their old values.
void Mesh::Release() {
    std::vector<glm::vec3>().swap(positions);
    std::vector<glm::vec3>().swap(normals);
    std::vector<glm::vec2>().swap(uvs);
    std::vector<MeshPart>().swap(parts);
}

// Has to run once the positions are final, as both FromTriangles and MeshBuilder do; the bounds do
// not follow later changes. Without vertices the box collapses to the origin.
void Mesh::ComputeBounds() {
    if (positions.empty()) {
        boundsMin = boundsMax = glm::vec3(0.0f);
        return;
    }
    // Starts from a real vertex and not from zero, which would pull the origin into the box: x
    // values 2 and 5 must give 2..5, not 0..5.
    boundsMin = boundsMax = positions.front();
    for (const glm::vec3& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

// Checks its input before it creates the mesh, and before the moves below empty the vectors that
// the checks measure. Normals are not set here.
std::shared_ptr<Mesh> Mesh::FromTriangles(std::string name, std::vector<glm::vec3> positions,
                                          std::vector<MeshPart> parts, std::vector<glm::vec2> uvs) {
    if (!uvs.empty() && uvs.size() != positions.size())
        throw std::invalid_argument("a mesh needs one texture coordinate per vertex or none");
    for (const MeshPart& p : parts) {
        if (p.indices.size() % 3 != 0) throw std::invalid_argument("a mesh part needs whole triangles");
        // Indices count from 0 across the whole positions array: with 4 vertices, 3 passes and 4
        // is refused.
        for (std::uint32_t i : p.indices)
            if (i >= positions.size()) throw std::invalid_argument("a mesh index is out of range");
    }
    auto mesh = std::make_shared<Mesh>(std::move(name));
    mesh->positions = std::move(positions);
    mesh->parts = std::move(parts);
    mesh->uvs = std::move(uvs);
    mesh->ComputeBounds();
    return mesh;
}

namespace {

// Being [[noreturn]], it lets callers use a value right after the check that guards it. The label
// comes first so that the message tells which asset failed.
[[noreturn]] void Fail(const AssetSource& source, std::string_view reason) {
    throw std::runtime_error(fmt::format("{}: glTF: {}", source.Label(), reason));
}

// What the file-system callbacks of the loader may read: other entries of the same bundle, checked
// as relative paths, within the byte budget that the file itself started.
struct Reader {
    // Held by reference: the source must outlive the reader, which lives on Decode's stack.
    const AssetSource& source;
    std::string baseDir;  // the folder of the .gltf entry inside the bundle, "" or ending in "/"
    // Starts at kMaxFileBytes less the size of the file itself and shrinks with each buffer read,
    // so the limit applies to the sum and not to each buffer.
    std::size_t budgetLeft;
};

bool FileExists(const std::string&, void*) {
    return true;  // ReadWholeFile says what is missing, with a better message
}

// Paths name bundle entries, not files on disk, so they pass through with no home folder or
// variable expansion.
std::string ExpandFilePath(const std::string& path, void*) {
    return path;
}

// The loader calls this for buffers kept outside the glTF file. `user` is the Reader that Decode
// registered, which leads back to the bundle.
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto& reader = *static_cast<Reader*>(user);
    // Exceptions are turned into a message and a false result here, which is how the loader learns
    // of a failure; Decode later reports that message.
    try {
        CheckRelativePath(path, "buffer");
        std::vector<std::uint8_t> bytes = reader.source.readEntry(path);
        // Compared before subtracting, because budgetLeft is unsigned and would wrap. With 100
        // bytes left, a buffer of 120 is refused, while two of 50 bring it to exactly 0.
        if (bytes.size() > reader.budgetLeft)
            throw std::runtime_error(
                fmt::format("\"{}\" takes the file over {} bytes", path, Mesh::kMaxFileBytes));
        reader.budgetLeft -= bytes.size();
        out->assign(bytes.begin(), bytes.end());
        return true;
    } catch (const std::exception& e) {
        if (err) *err += fmt::format("buffer \"{}\": {}", path, e.what());
        return false;
    }
}

// Decoding only reads, so an attempt to write is reported as failed.
bool WriteWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

// Claims success without touching the pixels. Returning false would make the loader treat the
// image as broken and could fail the whole file.
bool IgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                 void*) {
    return true;
}

// Bytes of one component, or 0 for a type not listed, which ReadFloats refuses.
std::size_t ComponentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// Flattens a glTF model into one set of vertex arrays plus a list of parts. Build goes through the
// scene, Walk carries the transform down the nodes, and AddMesh appends each primitive, reading
// its data through ReadFloats and ReadIndices. Those two go through Accessor and Visit, which
// check the file's numbers. An instance is meant for one Build, since indexTotal is not reset.
class Decoder {
public:
    Decoder(const AssetSource& source, const tinygltf::Model& model) : source(source), model(model) {}

    // Fills the caller's arrays directly and only hands `mesh` back. Both arrays of optional
    // attributes are settled at the end, when the final vertex count is known.
    std::shared_ptr<Mesh> Build(std::shared_ptr<Mesh> mesh, std::vector<glm::vec3>& positions,
                                std::vector<glm::vec3>& normals, std::vector<glm::vec2>& uvs,
                                std::vector<MeshPart>& parts) {
        out = {&positions, &normals, &uvs, &parts};
        if (!model.scenes.empty()) {
            // The loader leaves defaultScene at -1 when the file names none; the first scene is
            // used then.
            const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
            if (sceneIndex >= static_cast<int>(model.scenes.size()))
                Fail(source, "the default scene does not exist");
            // Each root starts from the identity. A mesh used by two nodes is appended twice, once
            // under each transform.
            for (int node : model.scenes[static_cast<std::size_t>(sceneIndex)].nodes)
                Walk(node, glm::mat4(1.0f), 0);
        } else {
            // Without scenes there are no placements to follow, so each mesh is taken once,
            // untransformed.
            for (std::size_t m = 0; m < model.meshes.size(); ++m)
                AddMesh(static_cast<int>(m), glm::mat4(1.0f));
        }
        if (parts.empty()) Fail(source, "the file holds no triangles");
        // Normals are kept only when every part had them: a mix would mislead lighting.
        if (normals.size() != positions.size()) normals.clear();
        // The same rule for texture coordinates: if a part of 4 vertices has them and one of 6
        // does not, 4 differs from 10 and they are dropped.
        if (uvs.size() != positions.size()) uvs.clear();
        return mesh;
    }

private:
    // Pointers, not references, so that the member can start out null and be set by Build.
    struct Out {
        std::vector<glm::vec3>* positions;
        std::vector<glm::vec3>* normals;
        std::vector<glm::vec2>* uvs;
        std::vector<MeshPart>* parts;
    };

    // Visits a node before its children and passes its world transform down to them.
    void Walk(int nodeIndex, const glm::mat4& parent, int depth) {
        // Node lists come from the file: a cycle or a deep chain must not recurse without end.
        if (depth > 64) Fail(source, "nodes are nested deeper than 64 levels (or form a cycle)");
        if (nodeIndex < 0 || nodeIndex >= static_cast<int>(model.nodes.size()))
            Fail(source, fmt::format("node {} does not exist", nodeIndex));
        const tinygltf::Node& node = model.nodes[static_cast<std::size_t>(nodeIndex)];
        glm::mat4 local(1.0f);
        // A 16-value matrix takes precedence over separate translation, rotation and scale. glTF
        // and glm both store matrices column by column, so the values copy over in order.
        if (node.matrix.size() == 16) {
            for (int i = 0; i < 16; ++i) glm::value_ptr(local)[i] = static_cast<float>(node.matrix[i]);
        } else {
            glm::mat4 t(1.0f), r(1.0f), s(1.0f);
            if (node.translation.size() == 3)
                t = glm::translate(glm::mat4(1.0f),
                                   glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
            // glTF stores a quaternion as x, y, z, w, but this glm constructor takes w first,
            // hence index 3 in front. Normalising keeps the rotation from scaling as well.
            if (node.rotation.size() == 4)
                r = glm::mat4_cast(glm::normalize(
                    glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                              static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]))));
            if (node.scale.size() == 3)
                s = glm::scale(glm::mat4(1.0f), glm::vec3(node.scale[0], node.scale[1], node.scale[2]));
            // Scale acts first, then rotation, then translation. With scale 2, a quarter turn
            // about z and a shift of (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0)
            // and then (5, 2, 0).
            local = t * r * s;
        }
        const glm::mat4 world = parent * local;
        // Tests the product and not just the local matrix, since finite values can still overflow
        // when multiplied down a chain of nodes.
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(glm::value_ptr(world)[i]))
                Fail(source, fmt::format("node {} has a non-finite transform", nodeIndex));
        if (node.mesh >= 0) AddMesh(node.mesh, world);
        for (int child : node.children) Walk(child, world, depth + 1);
    }

    // The accessor's elements as floats (`components` per element), checked against its view and
    // buffer. Normalised integers are scaled to 0..1 (or -1..1) as the format defines.
    std::vector<float> ReadFloats(int accessorIndex, int type, int components, std::string_view what) {
        const tinygltf::Accessor& a = Accessor(accessorIndex, what);
        if (a.type != type)
            Fail(source, fmt::format("{} accessor {} has the wrong element type", what, accessorIndex));
        const bool isFloat = a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
        // Integers are accepted only when flagged as normalised; otherwise the scaling below would
        // change their meaning.
        if (!isFloat && !a.normalized)
            Fail(source, fmt::format("{} accessor {} is neither float nor normalised", what, accessorIndex));
        const std::size_t size = ComponentSize(a.componentType);
        // Unsigned int has a valid size but no case in the switch below, where it would be read as
        // a 16-bit value by the default branch.
        if (size == 0 || a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            Fail(source, fmt::format("{} accessor {} has an unusable component type", what, accessorIndex));
        // Zeros matter here: Visit makes no calls for an accessor without a buffer view, and its
        // elements then count as zero. Accessor has already capped the count that sizes this
        // allocation.
        std::vector<float> values(a.count * static_cast<std::size_t>(components), 0.0f);
        Visit(a, accessorIndex, size * static_cast<std::size_t>(components), what,
              [&](std::size_t i, const unsigned char* p) {
                  for (int c = 0; c < components; ++c) {
                      const unsigned char* q = p + static_cast<std::size_t>(c) * size;
                      float v = 0;
                      switch (a.componentType) {
                          case TINYGLTF_COMPONENT_TYPE_FLOAT:
                              // memcpy, because the offset and stride come from the file and may
                              // leave the value unaligned.
                              std::memcpy(&v, q, 4);
                              break;
                          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                              // Maps the full range onto 0..1: 51 becomes 0.2 and 255 becomes 1.
                              v = *q / 255.0f;
                              break;
                          case TINYGLTF_COMPONENT_TYPE_BYTE:
                              // The byte 0x80 is -128 when signed, and -128 / 127 is just below
                              // -1, so the result is clamped. The 16-bit case below does the same
                              // for -32768.
                              v = std::max(static_cast<signed char>(*q) / 127.0f, -1.0f);
                              break;
                          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                              std::uint16_t u;
                              std::memcpy(&u, q, 2);
                              v = u / 65535.0f;
                              break;
                          }
                          // Only signed 16-bit values get here; the checks before the loop refuse
                          // the other types that have no case.
                          default: {
                              std::int16_t s;
                              std::memcpy(&s, q, 2);
                              v = std::max(s / 32767.0f, -1.0f);
                          }
                      }
                      if (!std::isfinite(v))
                          Fail(source,
                               fmt::format("{} accessor {} holds a non-finite number", what, accessorIndex));
                      values[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] = v;
                  }
              });
        return values;
    }

    // Widens 8-, 16- and 32-bit indices to 32 bits. Whether they point at existing vertices is
    // checked in AddMesh, which knows the vertex count.
    std::vector<std::uint32_t> ReadIndices(int accessorIndex) {
        const tinygltf::Accessor& a = Accessor(accessorIndex, "index");
        if (a.type != TINYGLTF_TYPE_SCALAR)
            Fail(source, fmt::format("index accessor {} is not scalar", accessorIndex));
        const std::size_t size = ComponentSize(a.componentType);
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            Fail(source, fmt::format("index accessor {} is not of unsigned integers", accessorIndex));
        std::vector<std::uint32_t> values(a.count, 0);
        Visit(a, accessorIndex, size, "index", [&](std::size_t i, const unsigned char* p) {
            std::uint32_t v = 0;
            if (size == 1) {
                v = *p;
            } else if (size == 2) {
                std::uint16_t u;
                std::memcpy(&u, p, 2);
                v = u;
            } else {
                std::memcpy(&v, p, 4);
            }
            values[i] = v;
        });
        return values;
    }

    // The common gate for attributes and indices. Its limit on the count has to come before the
    // callers size their vectors from it.
    const tinygltf::Accessor& Accessor(int index, std::string_view what) {
        if (index < 0 || index >= static_cast<int>(model.accessors.size()))
            Fail(source, fmt::format("{} accessor {} does not exist", what, index));
        const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
        // A sparse accessor keeps replacement values apart from its base data; reading the base
        // alone would give wrong geometry.
        if (a.sparse.isSparse)
            Fail(source, fmt::format("{} accessor {} is sparse (not supported)", what, index));
        if (a.count > Mesh::kMaxIndices)
            Fail(source, fmt::format("{} accessor {} declares {} elements, more than {}", what, index,
                                     a.count, Mesh::kMaxIndices));
        return a;
    }

    // Calls `visit(i, bytes)` for each element after proving that the last one lies inside both the
    // buffer view and the buffer: the sizes in the file are claims until checked.
    template <class Visitor>
    void Visit(const tinygltf::Accessor& a, int index, std::size_t elementSize, std::string_view what,
               const Visitor& visit) {
        // Must come before the size calculation, where count - 1 would wrap for an empty accessor.
        if (a.count == 0) return;
        if (a.bufferView < 0) return;  // no view: every element is zero, as the format says
        if (a.bufferView >= static_cast<int>(model.bufferViews.size()))
            Fail(source, fmt::format("{} accessor {} names buffer view {} that does not exist", what, index,
                                     a.bufferView));
        const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
            Fail(source, fmt::format("buffer view {} names buffer {} that does not exist", a.bufferView,
                                     view.buffer));
        const tinygltf::Buffer& buffer = model.buffers[static_cast<std::size_t>(view.buffer)];
        // A stride of 0 means tightly packed, so three floats then advance by 12 bytes.
        const std::uint64_t stride = view.byteStride ? view.byteStride : elementSize;
        // A stride shorter than an element would make neighbouring elements overlap.
        if (stride < elementSize)
            Fail(source, fmt::format("buffer view {} has a stride of {} bytes for elements of {}",
                                     a.bufferView, view.byteStride, elementSize));
        const std::uint64_t viewEnd = std::uint64_t{view.byteOffset} + view.byteLength;
        if (view.byteOffset > buffer.data.size() || viewEnd > buffer.data.size())
            Fail(source, fmt::format("buffer view {} ends at byte {} of a buffer of {} bytes", a.bufferView,
                                     viewEnd, buffer.data.size()));
        // The last element needs only its own size, not a full stride: 3 elements of 12 bytes at
        // stride 16 take 2 * 16 + 12 = 44 bytes, not 48.
        const std::uint64_t last =
            std::uint64_t{a.byteOffset} + (std::uint64_t{a.count} - 1) * stride + elementSize;
        if (last > view.byteLength)
            Fail(source, fmt::format("{} accessor {} needs {} bytes of buffer view {}, which has {}", what,
                                     index, last, a.bufferView, view.byteLength));
        const unsigned char* base = buffer.data.data() + view.byteOffset + a.byteOffset;
        for (std::size_t i = 0; i < a.count; ++i) visit(i, base + i * stride);
    }

    // Appends one part per primitive, with positions and normals already transformed. Each call
    // copies the vertices again, so the limits on vertices and indices count repeated uses of a
    // mesh.
    void AddMesh(int meshIndex, const glm::mat4& transform) {
        if (meshIndex < 0 || meshIndex >= static_cast<int>(model.meshes.size()))
            Fail(source, fmt::format("mesh {} does not exist", meshIndex));
        // Normals need the inverse transpose to stay perpendicular under uneven scaling. If x is
        // doubled, the normal (1, 1, 0) has to lean to (0.5, 1, 0) before it is normalised.
        const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(transform));
        for (const tinygltf::Primitive& prim : model.meshes[static_cast<std::size_t>(meshIndex)].primitives) {
            // The loader gives a negative mode when none was set; glTF's default is triangles.
            const int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
            if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                mode != TINYGLTF_MODE_TRIANGLE_FAN)
                Fail(source,
                     fmt::format("mesh {} has a primitive of mode {}, not triangles", meshIndex, mode));
            const auto position = prim.attributes.find("POSITION");
            if (position == prim.attributes.end())
                Fail(source, fmt::format("mesh {} has a primitive without POSITION", meshIndex));
            const std::vector<float> p = ReadFloats(position->second, TINYGLTF_TYPE_VEC3, 3, "POSITION");
            const std::size_t count = p.size() / 3;
            // Vertices already stored by earlier primitives. It is the offset for this primitive's
            // indices and the size the optional arrays must have to stay aligned.
            const std::size_t first = out.positions->size();
            if (first + count > Mesh::kMaxVertices)
                Fail(source, fmt::format("the meshes hold more than {} vertices", Mesh::kMaxVertices));
            for (std::size_t i = 0; i < count; ++i)
                out.positions->push_back(
                    glm::vec3(transform * glm::vec4(p[i * 3], p[i * 3 + 1], p[i * 3 + 2], 1.0f)));
            // Normals are added only while that array is level with the positions. Once a part
            // with vertices had none, later normals would land on the wrong vertices, so they are
            // skipped and Build clears the rest.
            if (const auto n = prim.attributes.find("NORMAL");
                n != prim.attributes.end() && out.normals->size() == first) {
                const std::vector<float> v = ReadFloats(n->second, TINYGLTF_TYPE_VEC3, 3, "NORMAL");
                if (v.size() != p.size())
                    Fail(source, fmt::format("mesh {}: NORMAL and POSITION differ in count", meshIndex));
                for (std::size_t i = 0; i < count; ++i) {
                    glm::vec3 nn = normalMatrix * glm::vec3(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]);
                    const float len = glm::length(nn);
                    // A zero-length normal cannot be divided by its length, so it gets a fixed
                    // upward direction.
                    out.normals->push_back(len > 0 ? nn / len : glm::vec3(0, 1, 0));
                }
            }
            // Follows the same alignment rule as the normals, but texture coordinates are not
            // affected by the node's transform.
            if (const auto t = prim.attributes.find("TEXCOORD_0");
                t != prim.attributes.end() && out.uvs->size() == first) {
                const std::vector<float> v = ReadFloats(t->second, TINYGLTF_TYPE_VEC2, 2, "TEXCOORD_0");
                if (v.size() / 2 != count)
                    Fail(source, fmt::format("mesh {}: TEXCOORD_0 and POSITION differ in count", meshIndex));
                for (std::size_t i = 0; i < count; ++i) out.uvs->emplace_back(v[i * 2], v[i * 2 + 1]);
            }
            std::vector<std::uint32_t> indices;
            if (prim.indices >= 0) {
                indices = ReadIndices(prim.indices);
            } else {
                // Without an index accessor the vertices are used in stored order: 0, 1, 2 and so
                // on.
                indices.resize(count);
                for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
            }
            for (std::uint32_t& i : indices) {
                // Tested before the shift, against this primitive's own count; otherwise an index
                // could reach another primitive's vertices. With first = 100 and count = 4, index
                // 3 becomes 103 and index 4 is refused.
                if (i >= count)
                    Fail(source, fmt::format("mesh {} has index {} for {} vertices", meshIndex, i, count));
                i += static_cast<std::uint32_t>(first);
            }
            MeshPart part;
            part.indices = Triangulate(mode, indices);
            // Counted after Triangulate, because strips and fans grow: 6 strip indices make 4
            // triangles, which is 12 indices.
            indexTotal += part.indices.size();
            if (indexTotal > Mesh::kMaxIndices)
                Fail(source, fmt::format("the meshes hold more than {} indices", Mesh::kMaxIndices));
            // A mirroring transform turns the winding inside out; flip it back so fronts stay fronts.
            if (glm::determinant(glm::mat3(transform)) < 0)
                for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3)
                    std::swap(part.indices[i + 1], part.indices[i + 2]);
            // A material index out of range is not an error: the part keeps its geometry and gets
            // no name from the file.
            if (prim.material >= 0 && prim.material < static_cast<int>(model.materials.size()))
                part.materialName = model.materials[static_cast<std::size_t>(prim.material)].name;
            out.parts->push_back(std::move(part));
        }
    }

    // Turns the three triangle modes into a plain list. In list mode an incomplete last triangle
    // is cut off, so 7 indices become 6.
    static std::vector<std::uint32_t> Triangulate(int mode, const std::vector<std::uint32_t>& in) {
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            std::vector<std::uint32_t> out(in.begin(),
                                           in.begin() + static_cast<std::ptrdiff_t>(in.size() / 3 * 3));
            return out;
        }
        std::vector<std::uint32_t> out;
        // Each index from the third on closes one triangle; fewer than three give none. For 0, 1,
        // 2, 3 a fan yields 0 1 2 and 0 2 3, and a strip yields 0 1 2 and 2 1 3. Odd steps of a
        // strip swap two corners so that the winding stays the same.
        for (std::size_t i = 2; i < in.size(); ++i) {
            if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
                out.insert(out.end(), {in[0], in[i - 1], in[i]});
            else if (i % 2 == 0)
                out.insert(out.end(), {in[i - 2], in[i - 1], in[i]});
            else
                out.insert(out.end(), {in[i - 1], in[i - 2], in[i]});
        }
        return out;
    }

    // References, so source and model must outlive the decoder; MeshBuilder uses it as a temporary
    // within one statement.
    const AssetSource& source;
    const tinygltf::Model& model;
    Out out{};
    // Runs across the parts of a Build, so the limit holds for the whole mesh.
    std::size_t indexTotal = 0;
};

}  // namespace

// Passes the mesh's own vectors to the decoder, which fills them in place. If decoding throws, the
// half-filled mesh is dropped with its shared_ptr.
struct MeshBuilder {
    static std::shared_ptr<Mesh> Make(const AssetSource& source, const tinygltf::Model& model) {
        auto mesh = std::make_shared<Mesh>(std::string(source.name));
        Decoder(source, model).Build(mesh, mesh->positions, mesh->normals, mesh->uvs, mesh->parts);
        mesh->ComputeBounds();
        return mesh;
    }
};

std::shared_ptr<Asset> Mesh::Decode(const AssetSource& source) {
    // Besides limiting the input, this keeps the subtraction for the reader's budget below from
    // wrapping.
    if (source.bytes.size() > kMaxFileBytes)
        Fail(source, fmt::format("the file has {} bytes, more than {}", source.bytes.size(), kMaxFileBytes));
    if (source.bytes.empty()) Fail(source, "the file is empty");
    const std::string_view entry = source.entry;
    // Keeps the folder with its slash: "models/a.gltf" gives "models/". Without a slash rfind
    // returns npos, npos + 1 wraps to 0, and the folder is empty.
    Reader reader{source, std::string(entry.substr(0, entry.rfind('/') + 1)),
                  kMaxFileBytes - source.bytes.size()};
    tinygltf::TinyGLTF loader;
    // The last value is the user pointer that the callbacks receive. The reader is declared before
    // the loader, so it is still alive whenever the loader calls back.
    loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &reader});
    loader.SetImageLoader(&IgnoreImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    // Binary glTF starts with these four characters. The content decides, not the entry's
    // extension, and the size test keeps memcmp inside the data.
    const bool binary = source.bytes.size() >= 4 && std::memcmp(source.bytes.data(), "glTF", 4) == 0;
    bool ok = false;
    // The loader's own exceptions (from its JSON parser) are failures of the file like any other.
    try {
        if (binary)
            ok = loader.LoadBinaryFromMemory(&model, &err, &warn, source.bytes.data(),
                                             static_cast<unsigned int>(source.bytes.size()), reader.baseDir);
        else
            ok = loader.LoadASCIIFromString(&model, &err, &warn,
                                            reinterpret_cast<const char*>(source.bytes.data()),
                                            static_cast<unsigned int>(source.bytes.size()), reader.baseDir);
    } catch (const std::exception& e) {
        Fail(source, e.what());
    }
    // The loader reports ordinary failures through its result and `err`. Trailing line breaks are
    // trimmed so that the text fits into one message, and an empty text gets a general reason.
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        Fail(source, err.empty() ? std::string("not a glTF 2.0 file") : err);
    }
    return MeshBuilder::Make(source, model);
}

}  // namespace engine
