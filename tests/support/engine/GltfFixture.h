/*
 * Turns a small triangle mesh into glTF files held in memory. GltfBuffer lays out the binary data
 * and GltfJson describes that same layout, so the two must change together. GltfEmbedded puts the
 * buffer into the JSON as Base64, and Glb packs both into one binary container. A caller can give
 * false counts to test how a reader handles a file that contradicts itself.
 */
#pragma once
// Small glTF 2.0 files written in code for tests: one mesh of triangles, its buffer either a data
// URI (.gltf), a separate entry (.gltf + .bin) or the binary chunk of a .glb.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace engine::test {

// Three indices make one triangle, and each must be below the number of positions; nothing here
// checks it.
struct GltfMesh {
    std::vector<glm::vec3> positions;
    std::vector<std::uint16_t> indices;
    std::string materialName;  // "" for none
};

// A cube of 8 corners and 12 triangles, centred on the origin.
inline GltfMesh CubeMesh(float size = 1.0f) {
    const float h = size * 0.5f;
    GltfMesh m;
    // The bits of i choose the signs of x, y and z: corner 5 is binary 101, which gives +h, -h,
    // +h.
    for (int i = 0; i < 8; ++i) m.positions.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    // Two triangles for each side, wound counter-clockwise seen from outside, which is glTF's
    // front face. Swapping two indices of a triangle would turn it inwards.
    m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    m.materialName = "Stone";
    return m;
}

// Positions come first at 12 bytes each, then indices at 2 bytes each, then zeros up to a multiple
// of 4. A single triangle takes 36 + 6 = 42 bytes and is padded to 44; the cube's 96 + 72 = 168
// need no padding.
inline std::vector<std::uint8_t> GltfBuffer(const GltfMesh& m) {
    std::vector<std::uint8_t> bytes(m.positions.size() * 12 + m.indices.size() * 2);
    std::memcpy(bytes.data(), m.positions.data(), m.positions.size() * 12);
    std::memcpy(bytes.data() + m.positions.size() * 12, m.indices.data(), m.indices.size() * 2);
    while (bytes.size() % 4) bytes.push_back(0);
    return bytes;
}

inline std::string Base64(const std::vector<std::uint8_t>& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit digits, with missing bytes
        // counted as 0. The single byte 0x4D gives the digits 19 and 16, and two '=' stand for the
        // absent bytes: "TQ==".
        const std::uint32_t n = (std::uint32_t(in[i]) << 16) |
                                (i + 1 < in.size() ? std::uint32_t(in[i + 1]) << 8 : 0) |
                                (i + 2 < in.size() ? in[i + 2] : 0);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < in.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? table[n & 63] : '=';
    }
    return out;
}

// The JSON of the file; `uri` is the buffer's URI, or "" for the binary chunk of a .glb.
// `indexCount` and `vertexCount` may be given to make the file lie about its sizes.
inline std::string GltfJson(const GltfMesh& m, const std::string& uri, long vertexCount = -1,
                            long indexCount = -1) {
    // Sizes come from the real mesh even when the counts are false, so a vertexCount that is too
    // large points past the end of its view.
    const std::size_t positionBytes = m.positions.size() * 12, indexBytes = m.indices.size() * 2;
    // Includes the padding, so the buffer may be a little longer than the two views together.
    const std::size_t total = GltfBuffer(m).size();
    // glTF requires min and max on the position accessor. A mesh without positions gets zeros
    // instead of reading element 0.
    glm::vec3 lo = m.positions.empty() ? glm::vec3(0) : m.positions[0], hi = lo;
    for (const auto& p : m.positions)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    std::string s = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1)";
    if (!m.materialName.empty()) s += R"(, "material": 0)";
    s += "}]}],";
    if (!m.materialName.empty()) s += R"("materials": [{"name": ")" + m.materialName + "\"}],";
    // A buffer without a URI is how glTF refers to the binary chunk of a .glb.
    s += R"("buffers": [{"byteLength": )" + std::to_string(total) +
         (uri.empty() ? "" : R"(, "uri": ")" + uri + "\"") + "}],";
    s += R"("bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(positionBytes) +
         R"(}, {"buffer": 0, "byteOffset": )" + std::to_string(positionBytes) + R"(, "byteLength": )" +
         std::to_string(indexBytes) + "}],";
    // Component type 5126 is a 32-bit float and 5123 an unsigned 16-bit integer. Only a negative
    // count means the real one, so 0 can be given as a false count.
    s += R"("accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": )" +
         std::to_string(vertexCount < 0 ? long(m.positions.size()) : vertexCount) + R"(, "min": [)" +
         std::to_string(lo.x) + "," + std::to_string(lo.y) + "," + std::to_string(lo.z) + R"(], "max": [)" +
         std::to_string(hi.x) + "," + std::to_string(hi.y) + "," + std::to_string(hi.z) + "]}," +
         R"({"bufferView": 1, "componentType": 5123, "type": "SCALAR", "count": )" +
         std::to_string(indexCount < 0 ? long(m.indices.size()) : indexCount) + "}]}";
    return s;
}

inline std::string GltfEmbedded(const GltfMesh& m) {
    return GltfJson(m, "data:application/octet-stream;base64," + Base64(GltfBuffer(m)));
}

// The JSON is padded with spaces, which do not change its meaning, because chunks must end on a
// multiple of 4. `bin` is written as given and must already be padded, as GltfBuffer's result is.
inline std::vector<std::uint8_t> Glb(const std::string& json, const std::vector<std::uint8_t>& bin) {
    std::string j = json;
    while (j.size() % 4) j += ' ';
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // A 12-byte file header and 8 bytes before each chunk: JSON of 604 bytes and a buffer of 44
    // make 12 + 8 + 604 + 8 + 44 = 676.
    const std::uint32_t total = static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + bin.size());
    for (const char c : std::string("glTF")) out.push_back(static_cast<std::uint8_t>(c));
    u32(2);
    u32(total);
    u32(static_cast<std::uint32_t>(j.size()));
    u32(0x4E4F534A);  // JSON
    out.insert(out.end(), j.begin(), j.end());
    u32(static_cast<std::uint32_t>(bin.size()));
    u32(0x004E4942);  // BIN
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

inline std::vector<std::uint8_t> Glb(const GltfMesh& m) {
    return Glb(GltfJson(m, ""), GltfBuffer(m));
}

}  // namespace engine::test
