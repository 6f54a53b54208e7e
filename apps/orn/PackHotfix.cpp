/*
 * Turns a folder of Lua sources into the bundle writers of the hot-fix package.
 * CompileHotFixSources walks the folder, compiles the files in sorted order and keeps two dumps
 * per file, with and without debug information; BuildHotFixBundles loads the signing key, picks
 * which dumps to ship, and wraps the signed, encrypted package and the optional symbols in
 * bundles. Problems are appended to the caller's error list, and a build that added one returns no
 * writers.
 */
#include "apps/orn/PackHotfix.h"

#include <lua.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "orn/BuildSettings.h"

namespace orn {

namespace fs = std::filesystem;

namespace {

struct LuaCloser {
    void operator()(lua_State* state) const { lua_close(state); }
};

// lua_dump hands over a chunk in pieces, so the writer appends instead of assigning; `out` is the
// byte vector passed to lua_dump. Returning 0 tells Lua to go on, another value would stop the
// dump.
int AppendDump(lua_State*, const void* data, size_t size, void* out) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
    return 0;
}

bool IsHidden(const fs::path& relative) {
    return std::any_of(relative.begin(), relative.end(),
                       [](const fs::path& part) { return part.string().starts_with('.'); });
}

}  // namespace

HotFixPackOptions::HotFixPackOptions() : key(orn_build::kIlrKey) {}

CompiledHotFix CompileHotFixSources(const fs::path& sources, std::vector<std::string>& errors) {
    CompiledHotFix compiled;
    std::error_code error;
    if (!fs::is_directory(sources, error)) {
        errors.push_back(fmt::format("{}: the hot-fix source folder does not exist", sources.string()));
        return compiled;
    }
    std::vector<std::string> names;
    // The error_code overloads end the walk on a failure instead of throwing; the test after the
    // loop then turns it into one entry in `errors`.
    for (auto it = fs::recursive_directory_iterator(sources, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), sources);
        if (IsHidden(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".lua")
            names.push_back(relative.generic_string());
    }
    if (error) {
        errors.push_back(fmt::format("{}: {}", sources.string(), error.message()));
        return compiled;
    }
    if (names.empty()) {
        errors.push_back(fmt::format("{}: no .lua sources", sources.string()));
        return compiled;
    }
    // Directory order is unspecified; sorting makes the order of the chunks the same for the same
    // sources.
    std::sort(names.begin(), names.end());

    // One state compiles everything; nothing runs, the chunks are only loaded and dumped.
    std::unique_ptr<lua_State, LuaCloser> lua(luaL_newstate());
    for (const std::string& name : names) {
        const fs::path file = sources / name;
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in && !in.eof()) {
            errors.push_back(fmt::format("{}: cannot be read", file.string()));
            continue;
        }
        // "@name" makes Lua report positions as name:line; the message is then re-rooted at the
        // source folder so that it names the real file. Text mode only: a precompiled file is refused.
        const std::string chunkName = "@" + name;
        if (luaL_loadbufferx(lua.get(), text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK) {
            const char* message = lua_tostring(lua.get(), -1);
            // The message lives on the Lua stack, so it is copied into the error text before the
            // pop.
            errors.push_back(
                fmt::format("{}/{}", sources.generic_string(), message ? message : name + ": error"));
            lua_pop(lua.get(), 1);
            continue;
        }
        // The chunk is known by its module name, the path without ".lua" (what `require` takes).
        const std::string module = name.substr(0, name.size() - 4);
        Orn::HotFixChunk stripped{module, {}};
        Orn::HotFixChunk full{module, {}};
        // lua_dump leaves the function on the stack, so one load serves both dumps; the last
        // argument is the strip flag. The pop afterwards keeps the stack level across files.
        lua_dump(lua.get(), AppendDump, &stripped.bytes, 1);
        lua_dump(lua.get(), AppendDump, &full.bytes, 0);
        lua_pop(lua.get(), 1);
        compiled.stripped.push_back(std::move(stripped));
        compiled.unstripped.push_back(std::move(full));
    }
    return compiled;
}

std::vector<engine::BundleWriter> BuildHotFixBundles(const HotFixPackOptions& options,
                                                     std::vector<std::string>& errors) {
    // The caller's list may already hold errors; comparing against this count makes just the new
    // ones stop the build.
    const std::size_t before = errors.size();
    std::optional<Orn::Ed25519Signer> signer;
    try {
        signer.emplace(Orn::Ed25519Signer::FromPemFile(options.signingKey));
    } catch (const std::exception& e) {
        // No return here, so a bad key and syntax errors are reported in one run. `signer` stays
        // empty, but the size test below returns before it is dereferenced.
        errors.push_back(e.what());
    }
    CompiledHotFix compiled = CompileHotFixSources(options.sources, errors);
    if (errors.size() != before) return {};

    std::vector<engine::BundleWriter> writers;
    try {
        const std::span<const Orn::HotFixChunk> digests =
            options.symbols ? std::span<const Orn::HotFixChunk>(compiled.unstripped)
                            : std::span<const Orn::HotFixChunk>();
        engine::BundleWriter package(kHotFixBundleName);
        // The shipped chunks keep their line information, so that an error on a player's device
        // names chunk and line without the symbol bundle; --strip-hotfix trades that for size.
        const std::vector<Orn::HotFixChunk>& shipped =
            options.strip ? compiled.stripped : compiled.unstripped;
        package.AddAsset("OrnHot", "RawData", "OrnHot.bytes",
                         Orn::HotFixPackage::WriteEncrypted(shipped, digests, *signer, options.key));
        writers.push_back(std::move(package));
        if (options.symbols) {
            engine::BundleWriter symbols(kHotFixSymbolBundleName);
            symbols.AddAsset("OrnHot_pdb", "RawData", "OrnHot_pdb.bytes",
                             Orn::HotFixPackage::WriteSymbols(compiled.unstripped));
            writers.push_back(std::move(symbols));
        }
    } catch (const std::exception& e) {
        errors.push_back(fmt::format("hot-fix package: {}", e.what()));
        // The package may already be in the list when the symbols fail; clearing keeps the rule
        // that errors come with no writers.
        writers.clear();
    }
    return writers;
}

}  // namespace orn
