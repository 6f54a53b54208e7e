#pragma once
// The hot-fix step of `orn pack`: compiles the Lua sources of a folder, signs the chunk package,
// encrypts it under the build's ILRKey and puts it into the bundle "data/ilr/ornhot" (asset
// "OrnHot"). The shipped chunks keep chunk names and line numbers (local names too: Lua dumps all
// or nothing) unless `strip` is set; with symbols, the unstripped chunks also go into
// "data/ilr/ornhot_pdb" (asset "OrnHot_pdb") for the debugger.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "shell/script/HotFixPackage.h"

namespace orn {

struct HotFixPackOptions {
    // Every "*.lua" below it is a chunk, named by its path below the folder without the extension
    // ("OrnHot/Main") and loaded in the byte order of those names; errors and tracebacks show the
    // file ("OrnHot/Main.lua:12:"). Hidden files and folders are skipped.
    std::filesystem::path sources;
    // PEM file of the Ed25519 private key that signs the package.
    std::filesystem::path signingKey;
    bool symbols = false;
    // Ships the chunks without line information: smaller, but errors read "?:-1:" unless the
    // device runs in debug mode with the symbol bundle.
    bool strip = false;
    // The DES integer key; the build setting unless a test asks otherwise.
    std::int32_t key;

    HotFixPackOptions();
};

struct CompiledHotFix {
    std::vector<Orn::HotFixChunk> stripped;
    std::vector<Orn::HotFixChunk> unstripped;
};

// Compiles every source; syntax errors go to `errors` as "<file>:<line>: <message>", and all files
// are checked before returning.
CompiledHotFix CompileHotFixSources(const std::filesystem::path& sources, std::vector<std::string>& errors);

// The bundle writers of the hot-fix package (and its symbols), or none with the problems in `errors`.
std::vector<engine::BundleWriter> BuildHotFixBundles(const HotFixPackOptions& options,
                                                     std::vector<std::string>& errors);

inline constexpr const char* kHotFixBundleName = "data/ilr/ornhot";
inline constexpr const char* kHotFixSymbolBundleName = "data/ilr/ornhot_pdb";

}  // namespace orn
