#pragma once
// Small helpers for the interpreter host's tests: packages compiled from inline sources.
#include <string>
#include <utility>
#include <vector>

#include "engine/script/ChunkPackage.h"

namespace engine::script::test {

// Chunks named `name`, compiled from `source` as "<name>.lua".
inline ChunkPackage Package(const std::vector<std::pair<std::string, std::string>>& sources,
                            bool strip = false) {
    ChunkPackage p;
    for (const auto& [name, source] : sources)
        p.chunks.push_back({name, CompileChunk(source, name + ".lua", strip)});
    return p;
}

}  // namespace engine::script::test
