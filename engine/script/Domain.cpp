/*
 * Owns one Lua state and the ways into it: setting up a reduced library, loading chunks, finding
 * classes and methods by dotted name, and calling them. The constructor builds the state in a
 * fixed order, since later steps use the core pointer and traceback handler set by earlier ones.
 * Calls run under a message handler and a watch scope, and a Lua error is copied into a C++
 * exception before the stack is cut back. Functions bound into tables are recorded by qualified
 * name, so a redirection can replace them whether it comes before or after the binding.
 */
#include "engine/script/Domain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/core/Log.h"
#include "engine/script/StackCheck.h"
#include "engine/script/detail/ObjectClasses.h"
#include "engine/script/detail/Watchdog.h"

namespace engine::script {

namespace {

// Registry keys of the package loader.
constexpr const char* kPreload = "orn.preload";
// Maps a module name to its result, or to true while it is still loading or when it returned
// nothing.
constexpr const char* kLoaded = "orn.loaded";

// Defines Class(); run once per domain from our own source text.
constexpr const char* kPrelude = R"lua(
local rawget, rawset, setmetatable, type, error = rawget, rawset, setmetatable, type, error
local function resolve(fullName)
  local t = _G
  for part in string.gmatch(fullName, "[^%.]+") do
    local next = rawget(t, part)
    if next == nil then next = {}; rawset(t, part, next)
    elseif type(next) ~= "table" then error("'" .. part .. "' of " .. fullName .. " is not a table", 3) end
    t = next
  end
  return t
end
function Class(fullName, base)
  if type(fullName) ~= "string" or fullName == "" then error("Class needs a full name", 2) end
  if base ~= nil and (type(base) ~= "table" or rawget(base, "__isclass") ~= true) then
    error("the base of " .. fullName .. " is not a class", 2)
  end
  local cls = resolve(fullName)
  if rawget(cls, "__isclass") then return cls end
  rawset(cls, "__index", cls)
  rawset(cls, "__name", fullName)
  rawset(cls, "__isclass", true)
  if base then
    rawset(cls, "__base", base)
    setmetatable(cls, { __index = base })
  end
  rawset(cls, "New", function(...)
    local o = setmetatable({}, cls)
    local ctor = cls.ctor
    if ctor then ctor(o, ...) end
    return o
  end)
  return cls
end
)lua";

// Joins the arguments with tabs into one log entry. luaL_tolstring honours __tostring and pushes
// its result, which is popped once copied; the explicit length keeps embedded zeros.
int Print(lua_State* L) {
    std::string line;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) line += '\t';
        std::size_t len = 0;
        const char* s = luaL_tolstring(L, i, &len);
        line.append(s, len);
        lua_pop(L, 1);
    }
    engine::Log::Info(line);
    return 0;
}

// load(chunk [, chunkname [, mode [, env]]]) restricted to text: binary code enters a domain only
// through LoadPackage.
int LoadText(lua_State* L) {
    // A missing mode counts as "t"; "b" and "bt" are both refused. As with the library's load,
    // refusal is a fail value plus a message, not a raised error.
    const char* mode = luaL_optstring(L, 3, "t");
    if (std::strcmp(mode, "t") != 0) {
        luaL_pushfail(L);
        lua_pushstring(L, "binary chunks are not accepted here");
        return 2;
    }
    std::size_t len = 0;
    const char* s = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING) {
        s = lua_tolstring(L, 1, &len);
    } else {
        // Does not return, so s is set from here on. Reader functions, which the library's load
        // accepts, end here too.
        luaL_error(L, "load accepts only a text chunk");
    }
    const char* name = luaL_optstring(L, 2, s);
    // Tests for an absent argument, not for nil: an explicit nil as the fourth argument does give
    // the chunk a nil environment.
    const bool hasEnv = !lua_isnone(L, 4);
    if (luaL_loadbufferx(L, s, len, name, "t") != LUA_OK) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    // The first upvalue of a loaded main chunk is its _ENV. When there is no upvalue to set,
    // lua_setupvalue leaves the value on the stack, hence the pop.
    if (hasEnv) {
        lua_pushvalue(L, 4);
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
}

int Require(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, kLoaded);  // 2
    lua_getfield(L, 2, name);
    // Anything but nil counts as loaded, including the true that marks a module in progress. If A
    // requires B and B requires A, the inner call gets true here and B goes on.
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, kPreload);  // 3
    if (lua_getfield(L, 3, name) != LUA_TFUNCTION)
        return luaL_error(L, "module '%s' is not in the package", name);
    lua_pushboolean(L, 1);  // marks the module as loading, so a cycle ends instead of recursing
    lua_setfield(L, 2, name);
    // The chunk receives its own module name as its argument.
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, 2, name);
    return 1;
}

// coroutine.resume and coroutine.wrap as the library has them, but telling the watchdog which
// thread runs (see Watchdog.h). Upvalue 1 is the library's own function.

// Calls upvalue 1 with the arguments on the stack while `co` is the running thread; leaves the
// results (or the error) and returns the pcall's status.
int CallOnThread(lua_State* L, lua_State* co) {
    // Upvalue 1 is that of the C function now running, so each caller must keep the library
    // function there. The protected call makes sure control comes back here after an error and the
    // watchdog is switched back to L.
    detail::StateCore& core = detail::CoreOf(L);
    detail::SwitchTo(core, co);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const int rc = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    detail::SwitchTo(core, L);
    return rc;
}

int WatchedResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argexpected(L, co != nullptr, 1, "coroutine");
    // resume reports the coroutine's errors as results; it raises only for its own arguments,
    // which are checked above, or when memory runs out.
    if (CallOnThread(L, co) != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

// Upvalue 1: the function coroutine.wrap made; upvalue 2: its coroutine.
int WatchedWrapCall(lua_State* L) {
    // The coroutine is held as an upvalue because a call to the wrapped function passes only the
    // resume values, not the thread.
    const int rc = CallOnThread(L, lua_tothread(L, lua_upvalueindex(2)));
    if (rc != LUA_OK) {
        // The wrapped function puts the caller's position before a text error; called from here
        // it found no position, so name the Lua line that called, as a direct call would.
        if (rc != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return lua_gettop(L);
}

// Calls the library's wrap, then reads the coroutine out of the first upvalue of the function it
// made. That function and the thread, in this order, become upvalues 1 and 2 of WatchedWrapCall.
int WatchedWrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    if (!lua_getupvalue(L, -1, 1) || !lua_isthread(L, -1))
        return luaL_error(L, "coroutine.wrap made no coroutine");  // not this Lua's library
    lua_pushcclosure(L, &WatchedWrapCall, 2);
    return 1;
}

void WatchCoroutineSwitches(lua_State* L) {
    lua_getglobal(L, LUA_COLIBNAME);
    for (const auto& [name, fn] : {std::pair{"resume", &WatchedResume}, std::pair{"wrap", &WatchedWrap}}) {
        // The library function is read before its field is overwritten and becomes upvalue 1 of
        // its replacement, which still calls it.
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, fn, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// Opens the chosen libraries in full, then removes or replaces single entries. The order matters:
// the replacements need the library tables, and WatchCoroutineSwitches needs the original
// coroutine functions.
void OpenSandbox(lua_State* L) {
    const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},       {LUA_COLIBNAME, luaopen_coroutine},
                             {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
                             {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8},
                             {LUA_OSLIBNAME, luaopen_os},     {LUA_DBLIBNAME, luaopen_debug}};
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    for (const char* name : {"dofile", "loadfile", "require"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pushcfunction(L, &LoadText);
    lua_setfield(L, -2, "load");
    lua_pushcfunction(L, &Print);
    lua_setfield(L, -2, "print");
    lua_pushcfunction(L, &Require);
    lua_setfield(L, -2, "require");

    lua_getfield(L, -1, LUA_STRLIBNAME);
    // Without dump, scripts cannot turn a function into bytecode.
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);

    // os keeps only the clock functions.
    lua_getfield(L, -1, LUA_OSLIBNAME);
    for (const char* name : {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);

    // debug keeps traceback and getinfo: the rest reaches the registry, upvalues and hooks.
    lua_getfield(L, -1, LUA_DBLIBNAME);
    // A new table with the two kept functions replaces the global one, so entries not named here
    // are left out by default. At the setfield below, -3 is the globals table, under the library
    // table and the new one.
    lua_createtable(L, 0, 2);
    for (const char* name : {"traceback", "getinfo"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setfield(L, -3, LUA_DBLIBNAME);
    lua_pop(L, 1);
    lua_pop(L, 1);  // globals
    // The library's copy in package.loaded-style registry table would still hand out the full
    // debug table; drop it.
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushnil(L);
    lua_setfield(L, -2, LUA_DBLIBNAME);
    lua_pop(L, 1);

    WatchCoroutineSwitches(L);

    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kPreload);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kLoaded);
}

// Pushes the function call's traceback handler and the function, pcalls with the values above
// them, and raises ScriptError on failure. Leaves `nresults` results.
void ProtectedCall(lua_State* L, int nargs, int nresults) {
    // With 5 values on the stack and 2 arguments the function is at 3. The handler goes in at 3
    // and pushes the function to 4. Success removes the handler from under the results; failure
    // cuts to 2, dropping function and arguments as well.
    const int fnIndex = lua_gettop(L) - nargs;
    lua_rawgeti(L, LUA_REGISTRYINDEX, detail::CoreOf(L).tracebackRef);
    lua_insert(L, fnIndex);
    detail::StateCore& core = detail::CoreOf(L);
    detail::WatchScope watch(core, L);
    if (lua_pcall(L, nargs, nresults, fnIndex) != LUA_OK) {
        ScriptError error = detail::ErrorFromStack(L, -1);
        lua_settop(L, fnIndex - 1);
        detail::ThrowCallError(core, std::move(error));
    }
    lua_remove(L, fnIndex);
}

// Next table of a class chain: __base, else the metatable's __index when it is a table.
bool PushBase(lua_State* L, int index) {
    // Pushes one table on success and nothing on failure. The index must be absolute, since it is
    // used again after pushes. A table that is its own __index is refused, as it would lead the
    // search back to itself.
    if (lua_getfield(L, index, "__base") == LUA_TTABLE) return true;
    lua_pop(L, 1);
    if (!lua_getmetatable(L, index)) return false;
    if (lua_getfield(L, -1, "__index") == LUA_TTABLE && !lua_rawequal(L, -1, index)) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

// Reached when an error is raised outside any protected call. Lua cannot go on from there, so the
// message is written out before the process ends.
int Panic(lua_State* L) {
    std::fprintf(stderr, "unprotected Lua error: %s\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    std::abort();
}

}  // namespace

namespace detail {

// Counts what the interpreter holds and refuses growth past the limit while Lua code runs (Lua
// then collects garbage and retries once before it raises "not enough memory").
void* BudgetAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto& core = *static_cast<detail::StateCore*>(ud);
    // For a new block Lua passes a type tag in osize, not a size, so it counts only when there is
    // an old block.
    const std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        if (core.inner) {
            core.inner(core.innerData, ptr, osize, 0);
        } else {
            std::free(ptr);
        }
        core.memoryUsed -= old;
        return nullptr;
    }
    // With a limit of 100 and 90 in use, growing a block from 10 to 20 gives exactly 100 and
    // passes; 21 is refused. Shrinking is let through because Lua relies on it. Outside watched
    // calls growth is not limited, as a failure there could end in Panic.
    if (nsize > old && core.memoryLimit != 0 && core.watchDepth > 0 &&
        core.memoryUsed - old + nsize > core.memoryLimit)
        return nullptr;
    void* p = core.inner ? core.inner(core.innerData, ptr, osize, nsize) : std::realloc(ptr, nsize);
    // A failed request leaves the old block in place, so the count changes only on success.
    if (p) core.memoryUsed = core.memoryUsed - old + nsize;
    return p;
}

}  // namespace detail

Domain::Domain() : Domain(std::make_unique<BlockPool>()) {}

// The state allocates from the pool during the delegated constructor, before the member owns it.
// As a member the pool then outlives lua_close, which runs in the destructor's body.
Domain::Domain(std::unique_ptr<BlockPool> blocks) : Domain(&BlockPool::Alloc, blocks.get()) {
    pool = std::move(blocks);
}

Domain::Domain(lua_Alloc alloc, void* allocData) : objectClasses(std::make_unique<detail::ObjectClasses>()) {
    core.inner = alloc;
    core.innerData = allocData;
    core.memoryLimit = kDefaultMemoryLimit;
    L = lua_newstate(&detail::BudgetAlloc, &core);
    if (!L) throw std::runtime_error("cannot create a Lua state (out of memory)");
    lua_atpanic(L, &Panic);
    core.main = L;
    core.domain = this;
    core.objectClasses = objectClasses.get();
    *static_cast<detail::StateCore**>(lua_getextraspace(L)) = &core;
    // Must come after the core pointer is put in the extra space: CoreOf depends on it, and Lua
    // copies that space from the main thread into each new thread.
    OpenSandbox(L);
    lua_pushcfunction(L, &detail::TracebackHandler);
    // Has to exist before RunText below, because ProtectedCall pushes the handler through this
    // reference.
    core.tracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    core.invokeThread = lua_newthread(L);
    luaL_ref(L, LUA_REGISTRYINDEX);  // anchored for the life of the state
    // Puts the handler in slot 1 of the new thread's empty stack.
    lua_rawgeti(core.invokeThread, LUA_REGISTRYINDEX, core.tracebackRef);
    RunText(kPrelude, "=prelude");
    SetTimeBudget(kDefaultTimeBudget);
}

void Domain::SetTimeBudget(std::chrono::milliseconds budget) {
    // Zero and negative budgets are both stored as 0, so TimeBudget reads them back as 0; 5 ms is
    // stored as 5000000. The store comes before UpdateWatch so that it sees the new value.
    core.budgetNs.store(budget.count() > 0 ? std::chrono::nanoseconds(budget).count() : 0,
                        std::memory_order_relaxed);
    detail::UpdateWatch(core);
}

std::chrono::milliseconds Domain::TimeBudget() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(core.budgetNs.load(std::memory_order_relaxed)));
}

Domain::~Domain() {
    SetTimeBudget(std::chrono::milliseconds{0});  // the watchdog lets go of this domain
    // These maps hold references into the Lua state, so they are emptied while it is still open.
    redirections.clear();
    installedIn.clear();
    core.alive.reset();  // handles still held elsewhere see the state gone
    lua_close(L);
}

void Domain::RunText(std::string_view source, std::string_view chunkName) {
    StackGuard guard(L);
    // The view need not end in a zero, which the loader expects of a chunk name.
    const std::string name(chunkName);
    if (luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), "t") != LUA_OK) {
        ScriptError error = detail::ErrorFromStack(L, -1);
        lua_pop(L, 1);
        throw error;
    }
    ProtectedCall(L, 0, 0);
}

void Domain::LoadPackage(const ChunkPackage& verified, const ChunkPackage* symbols) {
    StackGuard guard(L);
    // Two passes: the first registers each chunk under its name without running it, the second
    // runs them in package order. A chunk can therefore require one that comes later. Names
    // already in the loaded table are not run again.
    lua_getfield(L, LUA_REGISTRYINDEX, kPreload);
    for (const Chunk& stripped : verified.chunks) {
        const Chunk* chunk = &stripped;
        if (symbols) {
            chunk = symbols->Find(stripped.name);
            if (!chunk) {
                lua_pop(L, 1);
                throw ScriptError("the symbol package has no chunk '" + stripped.name + "'", "");
            }
        }
        // The leading "=" makes Lua show the name as it stands in messages and tracebacks.
        const std::string name = "=" + chunk->name;
        if (luaL_loadbufferx(L, reinterpret_cast<const char*>(chunk->bytes.data()), chunk->bytes.size(),
                             name.c_str(), "b") != LUA_OK) {
            ScriptError error("chunk '" + chunk->name + "' is not loadable: " + lua_tostring(L, -1), "");
            // Removes the loader's message and the preload table; the message was copied into the
            // error first.
            lua_pop(L, 2);
            throw error;
        }
        lua_setfield(L, -2, chunk->name.c_str());
    }
    lua_pop(L, 1);
    for (const Chunk& chunk : verified.chunks) {
        lua_pushcfunction(L, &Require);
        lua_pushlstring(L, chunk.name.data(), chunk.name.size());
        try {
            ProtectedCall(L, 1, 0);
        } catch (const ScriptError& error) {
            // Kinds of their own (a stopped call, say) pass as they are: callers tell them apart.
            if (typeid(error) != typeid(ScriptError)) throw;
            // The position may be in another chunk that this one requires: name both.
            throw ScriptError(error.Message() + " (while loading the chunk " + chunk.name + ")",
                              error.Traceback());
        }
    }
}

// Walks the globals one segment at a time, keeping only the current table on the stack. Any table
// is accepted, class or not. An empty name, a missing part or a trailing dot, which makes an empty
// last part, gives an empty Type.
Type Domain::FindType(std::string_view fullName) const {
    StackGuard guard(L);
    if (fullName.empty()) return {};
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (start <= fullName.size()) {
        std::size_t dot = fullName.find('.', start);
        if (dot == std::string_view::npos) dot = fullName.size();
        const std::string_view part = fullName.substr(start, dot - start);
        lua_pushlstring(L, part.data(), part.size());
        // A raw read runs no metamethod, so the lookup cannot raise and does not find inherited
        // fields.
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            lua_pop(L, 2);
            return {};
        }
        lua_remove(L, -2);
        start = dot + 1;
        if (dot == fullName.size()) break;
    }
    Type type;
    type.table = Ref::Pop(L);
    type.fullName = std::string(fullName);
    return type;
}

// Picks a function by parameter count and goes on to the base class when the nearest one does not
// fit. For 3 parameters, f(self, a, b) matches exactly and f(self, ...) matches with 1 fixed one,
// while f(a, b) is passed over. A self parameter counts like the others.
Method Domain::FindMethod(const Type& type, std::string_view name, int nparams) const {
    if (!type) return {};
    StackGuard guard(L);
    type.table.Push(L);
    const std::string key(name);
    // The bound ends the search in a chain of bases that loops back on itself.
    for (int depth = 0; depth < 64; ++depth) {
        const int t = lua_gettop(L);
        if (lua_getfield(L, t, key.c_str()) == LUA_TFUNCTION) {
            lua_Debug ar;
            lua_pushvalue(L, -1);
            // The ">" form consumes the function it inspects, so a copy is pushed and the original
            // stays for the Ref.
            lua_getinfo(L, ">u", &ar);
            if (ar.nparams == nparams || (ar.isvararg && ar.nparams <= nparams)) {
                Method m;
                m.function = Ref::Pop(L);
                m.nparams = ar.nparams;
                m.vararg = ar.isvararg != 0;
                lua_pop(L, 1);
                return m;
            }
        }
        lua_pop(L, 1);
        if (!PushBase(L, t)) break;
        lua_remove(L, t);
    }
    lua_pop(L, 1);
    return {};
}

Method Domain::FindMethod(std::string_view typeName, std::string_view name, int nparams) const {
    return FindMethod(FindType(typeName), name, nparams);
}

// A method that is not found gives an empty Value, the same as a call that returns nil; callers
// that must tell them apart can use FindMethod first.
Value Domain::Invoke(std::string_view typeName, std::string_view method, std::span<const Value> args) {
    const Method m = FindMethod(typeName, method, static_cast<int>(args.size()));
    if (!m) return {};
    return Invoke(m, args);
}

Value Domain::Invoke(const Method& method, std::span<const Value> args) {
    // Each call gets a context of its own, because a context may call once. Results after the
    // first are dropped.
    Invocation call = BeginInvoke(method);
    for (const Value& v : args) call.Push(v);
    call.Invoke();
    if (call.ResultCount() == 0) return {};
    return call.Result<Value>(0);
}

Ref Domain::Instantiate(std::string_view typeName, std::span<const Value> args) {
    const Type type = FindType(typeName);
    if (!type) return {};
    return Instantiate(type, args);
}

// An empty type gives an empty Ref, but a table that is no class throws. New is called without the
// class as an argument, since its closure already knows it; the arguments go on to ctor after the
// new object.
Ref Domain::Instantiate(const Type& type, std::span<const Value> args) {
    if (!type) return {};
    StackGuard guard(L);
    type.table.Push(L);
    lua_getfield(L, -1, "__isclass");
    const bool isClass = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!isClass || lua_getfield(L, -1, "New") != LUA_TFUNCTION) {
        // The second value is on the stack only when the class test passed and New was looked up.
        lua_pop(L, isClass ? 2 : 1);
        throw std::runtime_error("'" + type.fullName + "' is not a class made by Class()");
    }
    lua_remove(L, -2);
    for (const Value& v : args) Stack<Value>::Push(L, v);
    ProtectedCall(L, static_cast<int>(args.size()), 1);
    return Ref::Pop(L);
}

// Looks for the class mark directly in the metatable. A derived class is not taken for an
// instance, because its metatable holds only __index.
bool Domain::IsInterpretedInstance(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return false;
    lua_pushliteral(L, "__isclass");
    lua_rawget(L, -2);
    const bool yes = lua_toboolean(L, -1);
    lua_pop(L, 2);
    return yes;
}

std::string Domain::ClassName(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return {};
    index = lua_absindex(L, index);
    std::string name;
    auto fromTable = [&](int t) {
        lua_pushliteral(L, "__isclass");
        lua_rawget(L, t);
        const bool isClass = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (!isClass) return false;
        lua_pushliteral(L, "__name");
        lua_rawget(L, t);
        if (const char* s = lua_tostring(L, -1)) name = s;
        lua_pop(L, 1);
        return true;
    };
    // A class answers for itself; an instance has no mark of its own and is named by its
    // metatable, the class. Other values give an empty name.
    if (fromTable(index)) return name;
    if (lua_getmetatable(L, index)) {
        fromTable(lua_gettop(L));
        lua_pop(L, 1);
    }
    return name;
}

std::string Domain::CallStack(lua_State* L, int level) {
    luaL_traceback(L, L, nullptr, level);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

// Leaves the table for the path on the stack and creates missing parts on the way; an empty path
// leaves the globals table. For "A.B" with only A present, B is made and stored in A. On a part
// that is no table the stack is restored before the throw.
void Domain::PushPath(std::string_view path) {
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (!path.empty() && start <= path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) dot = path.size();
        const std::string part(path.substr(start, dot - start));
        const int kind = lua_getfield(L, -1, part.c_str());
        if (kind == LUA_TNIL) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        } else if (kind != LUA_TTABLE) {
            lua_pop(L, 2);
            throw std::logic_error("'" + part + "' of " + std::string(path) + " is not a table");
        }
        lua_remove(L, -2);
        start = dot + 1;
        if (dot == path.size()) break;
    }
}

// Takes the value on top of the stack and stores it, or the redirection registered earlier under
// that name. The table is remembered either way, so a later redirection can reach it.
void Domain::InstallMember(int tableIndex, const std::string& qualifiedName, const char* member) {
    tableIndex = lua_absindex(L, tableIndex);
    if (auto it = redirections.find(qualifiedName); it != redirections.end()) {
        lua_pop(L, 1);
        it->second.Push(L);
    }
    lua_setfield(L, tableIndex, member);
    installedIn[qualifiedName].emplace_back(L, tableIndex);
}

void Domain::RecordFunction(std::string_view path, ApiMember member) {
    // "A.B.f" is recorded as f in table "A.B"; a path without a dot goes to "_G".
    const auto dot = path.rfind('.');
    member.name = std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
    const std::string_view table =
        dot == std::string_view::npos ? std::string_view("_G") : path.substr(0, dot);
    // A function placed in a bound class's table is one of its statics.
    ApiClass* owner = api.Find(table);
    if (owner && owner->kind != ClassKind::Table && member.kind == MemberKind::Function)
        member.kind = MemberKind::Static;
    api.Add(table, std::move(member));
}

bool Domain::Redirect(std::string_view qualifiedName, lua_CFunction fn) {
    // The first redirection of a name stays; a second is refused before a function is made for it.
    if (IsRedirected(qualifiedName)) return false;
    PushRawFunction(L, fn, "redirection");
    return RedirectRef(qualifiedName, Ref::Pop(L));
}

bool Domain::RedirectRef(std::string_view qualifiedName, Ref fn) {
    const std::string key(qualifiedName);
    if (redirections.contains(key)) return false;
    const auto dot = key.rfind('.');
    const std::string member = dot == std::string::npos ? key : key.substr(dot + 1);
    // Replaces the member in each table that already has it. Tables bound later pick up the
    // redirection in InstallMember, through the entry added below.
    if (auto it = installedIn.find(key); it != installedIn.end()) {
        for (const Ref& table : it->second) {
            table.Push(L);
            fn.Push(L);
            lua_setfield(L, -2, member.c_str());
            lua_pop(L, 1);
        }
    }
    redirections.emplace(key, std::move(fn));
    return true;
}

int Stack<Value>::Push(lua_State* L, const Value& v) {
    std::visit(
        [L](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) {
                lua_pushnil(L);
            } else {
                script::Push(L, x);
            }
        },
        v);
    return 1;
}

Value Stack<Value>::Get(lua_State* L, int i) {
    // Goes by the actual type, so the string "12" stays a string. An integer 3 becomes int64 and
    // 3.0 a double; strings keep embedded zeros. Nil, tables, functions and other types become an
    // empty Value.
    switch (lua_type(L, i)) {
        case LUA_TBOOLEAN:
            return Value(lua_toboolean(L, i) != 0);
        case LUA_TNUMBER:
            if (lua_isinteger(L, i)) return Value(static_cast<std::int64_t>(lua_tointeger(L, i)));
            return Value(static_cast<double>(lua_tonumber(L, i)));
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, i, &n);
            return Value(std::string(s, n));
        }
        default:
            return Value();
    }
}

void Invocation::CalledTwice() {
    throw std::logic_error("an invocation context calls once");
}

void Invocation::Fail() {
    // Copied first, because cutting the stack to base removes the error value.
    ScriptError error = detail::ErrorFromStack(L, -1);
    lua_settop(L, base);
    detail::ThrowCallError(core, std::move(error));
}

namespace detail {

// With a stack height of 4 this returns 4, with the handler in slot 5 and the function in 6;
// arguments go above. EndCall must get the same base, as it names the handler by base + 1.
int BeginCall(const Ref& fn) {
    lua_State* L = fn.MainThread();
    const int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, CoreOf(L).tracebackRef);
    fn.Push(L);
    return base;
}

void ThrowPushError(lua_State* L, int base) {
    // Only a real string is read, and it is copied into the message before settop removes it from
    // the stack.
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    std::string message =
        std::string("cannot pass an argument to a Lua function: ") + (text ? text : "error while pushing it");
    lua_settop(L, base);
    throw ScriptError(std::move(message), "");
}

void EndCall(lua_State* L, int base, int nargs, int nresults) {
    StateCore& core = CoreOf(L);
    WatchScope watch(core, L);
    // On success the handler stays at base + 1 with the results above it, for the caller to read
    // and clear; on failure the stack is back at base.
    if (lua_pcall(L, nargs, nresults, base + 1) != LUA_OK) {
        ScriptError error = ErrorFromStack(L, -1);
        lua_settop(L, base);
        ThrowCallError(core, std::move(error));
    }
}

#if ORN_ASSERTS
namespace {
int CheckedRaw(lua_State* L) {
    auto fn = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    // The height is taken before fn runs, so that CheckedReturn can compare it with what fn leaves
    // and the count it returns.
    const int top = lua_gettop(L);
    return CheckedReturn(L, top, fn(L), name);
}
}  // namespace
#endif

}  // namespace detail

// Pushes exactly one function in both builds. With asserts on it is a closure that carries the
// real function and its name as upvalues, so fn runs inside CheckedRaw and must not expect
// upvalues of its own.
void PushRawFunction(lua_State* L, lua_CFunction fn, [[maybe_unused]] const char* name) {
#if ORN_ASSERTS
    lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
    lua_pushstring(L, name);
    lua_pushcclosure(L, &detail::CheckedRaw, 2);
#else
    lua_pushcfunction(L, fn);
#endif
}

}  // namespace engine::script
