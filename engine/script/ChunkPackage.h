#pragma once
// ChunkPackage: the hot-fix code as a list of named precompiled Lua chunks, and its byte form.
//
// Byte form (little-endian): "ORNLUAPK", u32 version (1), u32 chunk count, then per chunk a u32
// name length, the name (UTF-8, a module name such as "OrnHot/Main"), a u32 byte length and the
// chunk bytes as lua_dump wrote them. The form carries no signature: signing and encryption wrap
// it, and nothing parsed from it reaches a domain until the wrapper is verified.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/ScriptError.h"

namespace engine::script {

struct Chunk {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct ChunkPackage {
    std::vector<Chunk> chunks;

    const Chunk* Find(std::string_view name) const;

    std::vector<std::uint8_t> Serialize() const;
    // Raises PackageFormatError on a wrong magic or version, a truncated or oversized field, or
    // trailing bytes; duplicate names are refused too.
    static ChunkPackage Parse(std::span<const std::uint8_t> bytes);
};

class PackageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compiles Lua source to a binary chunk in a scratch interpreter (the build tool's side).
// `chunkName` is what tracebacks show ("OrnHot/Main.lua"); `strip` drops line and local
// information. A syntax error raises ScriptError whose Location() is "chunkName:line".
std::vector<std::uint8_t> CompileChunk(std::string_view source, std::string_view chunkName, bool strip);

}  // namespace engine::script
