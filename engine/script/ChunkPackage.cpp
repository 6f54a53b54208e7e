/*
 * Converts chunk packages to and from a flat byte array, and compiles Lua source into the bytecode
 * a package carries. Serialize writes the fields in the order in which Parse reads them through
 * Reader, whose cursor moves only after a length check, so a layout change has to be made on both
 * sides. CompileChunk depends on neither and works in a Lua state of its own.
 */
#include "engine/script/ChunkPackage.h"

#include <cstring>
#include <unordered_set>

#include "engine/script/Lua.h"

namespace engine::script {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'N', 'L', 'U', 'A', 'P', 'K'};
constexpr std::uint32_t kVersion = 1;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Shifting fixes the byte order whatever the host's: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    std::uint32_t U32(const char* what) {
        Need(4, what);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    std::span<const std::uint8_t> Bytes(std::size_t n, const char* what) {
        Need(n, what);
        auto s = bytes.subspan(at, n);
        at += n;
        return s;
    }
    bool AtEnd() const { return at == bytes.size(); }
    std::size_t Offset() const { return at; }

private:
    void Need(std::size_t n, const char* what) const {
        // `at` never exceeds bytes.size(), so the subtraction cannot wrap, whereas at + n could
        // where size_t is 32 bits wide.
        if (bytes.size() - at < n) {
            throw PackageFormatError("chunk package truncated at byte " + std::to_string(at) + " (" + what +
                                     ")");
        }
    }
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// lua_dump may call this several times for one chunk, so it appends; returning 0 tells Lua to go
// on.
int Writer(lua_State*, const void* p, std::size_t size, void* ud) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(ud);
    const auto* b = static_cast<const std::uint8_t*>(p);
    out->insert(out->end(), b, b + size);
    return 0;
}

}  // namespace

// The result points into `chunks`, so changing that vector can leave it dangling.
const Chunk* ChunkPackage::Find(std::string_view name) const {
    for (const Chunk& c : chunks) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::vector<std::uint8_t> ChunkPackage::Serialize() const {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    PutU32(out, kVersion);
    PutU32(out, static_cast<std::uint32_t>(chunks.size()));
    for (const Chunk& c : chunks) {
        PutU32(out, static_cast<std::uint32_t>(c.name.size()));
        out.insert(out.end(), c.name.begin(), c.name.end());
        PutU32(out, static_cast<std::uint32_t>(c.bytes.size()));
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    }
    return out;
}

ChunkPackage ChunkPackage::Parse(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    auto magic = r.Bytes(sizeof kMagic, "magic");
    if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
        throw PackageFormatError("not a chunk package");
    const std::uint32_t version = r.U32("version");
    if (version != kVersion)
        throw PackageFormatError("chunk package version " + std::to_string(version) + " is not supported");
    const std::uint32_t count = r.U32("chunk count");
    ChunkPackage package;
    std::unordered_set<std::string> names;
    // Nothing is reserved from `count`: one larger than the data fails at the first missing field.
    for (std::uint32_t i = 0; i < count; ++i) {
        Chunk c;
        // The inner U32 runs first and leaves the cursor on the name's first byte. The span only
        // views the input, hence the copy into the chunk.
        auto name = r.Bytes(r.U32("name length"), "name");
        c.name.assign(name.begin(), name.end());
        if (c.name.empty()) throw PackageFormatError("chunk " + std::to_string(i) + " has no name");
        if (!names.insert(c.name).second) throw PackageFormatError("chunk '" + c.name + "' appears twice");
        auto data = r.Bytes(r.U32("chunk length"), "chunk");
        c.bytes.assign(data.begin(), data.end());
        package.chunks.push_back(std::move(c));
    }
    if (!r.AtEnd())
        throw PackageFormatError("trailing bytes after chunk package at byte " + std::to_string(r.Offset()));
    return package;
}

std::vector<std::uint8_t> CompileChunk(std::string_view source, std::string_view chunkName, bool strip) {
    lua_State* L = luaL_newstate();
    if (!L) throw std::runtime_error("cannot create a Lua state (out of memory)");
    // Closes the state on each way out, including the throw for a syntax error.
    struct Close {
        lua_State* L;
        ~Close() { lua_close(L); }
    } close{L};
    // The "@" marks the name as a file name, so Lua's messages show it as it is instead of as
    // [string "..."].
    const std::string name = "@" + std::string(chunkName);
    // Mode "t" accepts source text only; a precompiled chunk is refused with an error.
    if (luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), "t") != LUA_OK) {
        throw ScriptError(lua_tostring(L, -1), "");
    }
    std::vector<std::uint8_t> out;
    lua_dump(L, &Writer, &out, strip ? 1 : 0);
    return out;
}

}  // namespace engine::script
