#pragma once
// Domain: one Lua 5.4 interpreter (one lua_State) with the sandbox and our registrations.
//
// The sandbox. A domain opens the base, coroutine, table, string, math and utf8 libraries and a
// reduced os (clock, date, time, difftime) and debug (traceback, getinfo). It offers no io, no
// os.execute/exit/getenv/remove/rename/tmpname, no package library (so no package.loadlib and no
// file searchers), no dofile/loadfile, no string.dump, and a `load` that compiles text only:
// binary chunks enter a domain solely through LoadPackage, whose caller has verified them. `print`
// writes to the engine log. `require(name)` returns the module of the package chunk of that name.
//
// Types by full name. A type is the table reached by a dotted path from the globals: "OrnHot.Main"
// is _G.OrnHot.Main. Lua code declares classes with the global `Class(fullName [, base])`, which
// creates (or returns) that table and makes it a class:
//
//     local Hero = Class("OrnHot.Hero")          -- _G.OrnHot.Hero, with __name "OrnHot.Hero"
//     function Hero:ctor(name) self.name = name end   -- run by Hero.New(...) / Domain::Instantiate
//     function Hero:Greet() return "hi " .. self.name end
//     local Boss = Class("OrnHot.Boss", Hero)    -- inherits Hero's methods
//
// An instance is a table whose metatable is its class (`__index` = the class, so methods resolve
// through the base chain); IsInterpretedInstance tells it from a wrapped compiled object (a box
// userdata of a bound C++ class).
//
// Methods by name and parameter count. A method is a function field of the type or of a base.
// Its parameter count is Lua's `debug.getinfo(f, "u").nparams`, which counts `self` when the
// function was written with a colon: `function M.Update(dt)` has 1, `function M:Update(dt)` has 2.
// Static calls (all the shell's calls by name) pass exactly nparams arguments; the instance
// lookups of adaptors add one for self. A vararg function matches any count >= its nparams.
//
// Errors. Every Lua error that reaches C++ is a ScriptError with file:line and a traceback.
// Main thread only; a domain is not shared between threads.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/script/Api.h"
#include "engine/script/BlockPool.h"
#include "engine/script/ChunkPackage.h"
#include "engine/script/Function.h"
#include "engine/script/Invocation.h"
#include "engine/script/Lua.h"
#include "engine/script/Ref.h"
#include "engine/script/ScriptError.h"
#include "engine/script/Stack.h"
#include "engine/script/detail/Core.h"

namespace engine::script {

template <class T>
class ClassBinder;

// A handle to a method: a registry reference to the function and its declared parameter count.
// Resolve it once, call it many times. Empty when default-constructed.
struct Method {
    Ref function;
    int nparams = 0;
    bool vararg = false;
    explicit operator bool() const { return function.Valid(); }
};

// A type found by full name (a registry reference to its table).
struct Type {
    Ref table;
    std::string fullName;
    explicit operator bool() const { return table.Valid(); }
};

class Domain {
public:
    // Hot-fix code comes from a server: a domain starts with the default budgets below.
    static constexpr std::chrono::milliseconds kDefaultTimeBudget{2000};
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t{512} << 20;

    // With the interpreter's memory in the domain's block pool (BlockPool.h).
    Domain();
    // With the interpreter's memory routed through `alloc` (benchmarks count allocations with it);
    // the memory budget applies on top of it.
    Domain(lua_Alloc alloc, void* allocData);
    ~Domain();
    Domain(const Domain&) = delete;
    Domain& operator=(const Domain&) = delete;

    lua_State* State() const { return L; }

    // The longest one call from C++ into Lua may run (everything it calls included, time paused in
    // the debugger excluded) before it is stopped with ScriptTimeoutError; zero for no limit.
    void SetTimeBudget(std::chrono::milliseconds budget);
    std::chrono::milliseconds TimeBudget() const;
    // The most memory the interpreter may hold while Lua code runs; an allocation past it fails
    // as Lua's "not enough memory" error. Allocations of the host outside calls into Lua (pushing
    // arguments, references) are never refused: they cannot raise safely there. Zero: no limit.
    void SetMemoryLimit(std::size_t bytes) { core.memoryLimit = bytes; }
    std::size_t MemoryLimit() const { return core.memoryLimit; }
    std::size_t MemoryInUse() const { return core.memoryUsed; }
    // The domain of any thread of its state.
    static Domain& From(lua_State* L) { return *detail::CoreOf(L).domain; }

    // Loads verified chunks in binary mode and runs each once in package order (a chunk already
    // run by another chunk's `require` is not run again). The caller vouches for the bytes: this is
    // the only way binary code enters the domain, so verify signatures before calling it. With
    // `symbols`, the unstripped chunk of the same name is loaded instead of the stripped one, so
    // tracebacks and the debugger see lines and local names; every chunk must have one.
    // Raises ScriptError when a chunk is not a valid binary chunk or raises while running.
    void LoadPackage(const ChunkPackage& verified, const ChunkPackage* symbols = nullptr);
    // Runs Lua source text (tests, tools, the debugger's own helpers). Raises ScriptError.
    void RunText(std::string_view source, std::string_view chunkName = "=text");

    // The table at the dotted path, or an empty Type when any part is missing or not a table.
    Type FindType(std::string_view fullName) const;
    // The function field `name` of `type` (or a base) with `nparams` parameters; empty if none.
    Method FindMethod(const Type& type, std::string_view name, int nparams) const;
    Method FindMethod(std::string_view typeName, std::string_view name, int nparams) const;

    // Static call by name with as many arguments as `args` holds: finds the type, then the method
    // by name and that count. Returns nothing, without error, when either is missing; otherwise
    // the first result (nothing for none, or for a value without a dynamic form).
    Value Invoke(std::string_view typeName, std::string_view method, std::span<const Value> args = {});
    // Calls a resolved method with dynamic arguments; raises ScriptError on a Lua error.
    Value Invoke(const Method& method, std::span<const Value> args = {});
    // An invocation context: push arguments one by one, call, read results. No allocation.
    Invocation BeginInvoke(const Method& method) {
        if (core.debuggerWake && core.debuggerWake->load(std::memory_order_relaxed)) {
            core.debuggerService(core.debuggerData);
        }
        return Invocation(core, method.function);
    }

    // Creates an instance of the interpreted class `typeName`, running its `ctor` with `args`;
    // an empty Ref when the type is missing. Raises ScriptError when the constructor fails.
    Ref Instantiate(std::string_view typeName, std::span<const Value> args = {});
    Ref Instantiate(const Type& type, std::span<const Value> args = {});
    // An interpreted instance: a table whose metatable is a class made by Class().
    static bool IsInterpretedInstance(lua_State* L, int index);
    // A wrapped compiled object: a box of a bound C++ class or value type.
    static bool IsCompiledObject(lua_State* L, int index) { return detail::HeaderAt(L, index) != nullptr; }
    // The class name of an interpreted instance or class table ("OrnHot.Hero"), else empty.
    static std::string ClassName(lua_State* L, int index);

    // Binds the C++ class T under the dotted global `name` (see ClassBinder.h).
    template <class T>
    ClassBinder<T> Class(std::string_view name);
    // Binds an enum as a table of named integers at the dotted global `name`.
    template <class E>
    void Enum(std::string_view name, std::initializer_list<std::pair<const char*, E>> values);
    // A free function at a dotted global path, e.g. "CLog.Log" (the table is created if needed).
    template <auto Fn>
    void Function(std::string_view path);
    template <class F>
    void Function(std::string_view path, F&& fn);
    // Sets a global (dotted path) to a value.
    template <class T>
    void Set(std::string_view path, T&& value);

    // Call redirections, consulted before bindings. `qualifiedName` names a bound member as
    // "<class path>.<member>" ("CLog.LogStackTrace"). Whatever binding is installed under that
    // name, before or after this call, Lua code gets `fn` instead. The first redirection of a
    // name wins: later ones are ignored and return false.
    bool Redirect(std::string_view qualifiedName, lua_CFunction fn);
    template <class F>
    bool Redirect(std::string_view qualifiedName, F&& fn);
    bool IsRedirected(std::string_view qualifiedName) const {
        return redirections.contains(std::string(qualifiedName));
    }

    // The interpreter's current call stack of thread `L` ("stack traceback:\n\t..."), as
    // LogStackTrace prints it from hot-fix code. `level` 1 starts at the caller of a C function.
    static std::string CallStack(lua_State* L, int level = 1);

    // Internal to the binders: installs the function on top of the stack as field `member` of the
    // table at `tableIndex`, unless a redirection of `qualifiedName` exists (then that is
    // installed). Pops the function.
    void InstallMember(int tableIndex, const std::string& qualifiedName, const char* member);
    // Pushes the table at the dotted path (the globals for an empty path), creating missing tables.
    void PushPath(std::string_view path);
    bool RedirectRef(std::string_view qualifiedName, Ref fn);

    // Every class, member and function registered in this domain, with signatures (Api.h).
    ApiRegistry& Api() { return api; }
    const ApiRegistry& Api() const { return api; }
    detail::ObjectClasses& Classes() { return *objectClasses; }
    // Blocks the domain's pool took from the system heap so far; 0 with a caller's allocator.
    std::uint64_t SystemAllocations() const { return pool ? pool->SystemAllocations() : 0; }

private:
    Domain(std::unique_ptr<BlockPool> pool);
    // Records a function or value set at a dotted path as a member of the table above it.
    void RecordFunction(std::string_view path, ApiMember member);

    std::unique_ptr<BlockPool> pool;  // declared first: it outlives the state
    lua_State* L = nullptr;
    detail::StateCore core;
    ApiRegistry api;
    std::unique_ptr<detail::ObjectClasses> objectClasses;
    friend class Debugger;
    std::unordered_map<std::string, Ref> redirections;
    // Class tables and method tables that hold a member of each qualified name, for redirections
    // registered after the binding.
    std::unordered_map<std::string, std::vector<Ref>> installedIn;
};

}  // namespace engine::script

#include "engine/script/ClassBinder.h"
#include "engine/script/detail/ClassBinderImpl.h"
