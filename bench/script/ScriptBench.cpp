// The interpreter host against hand-written Lua C API code doing the same work, in one run.
// Pairs (ours / baseline): BM_UpdateHandle / BM_UpdateRaw (per-frame Update(dt)),
// BM_UpdateHandleDebugger / BM_UpdateHandle (debugger attached, no breakpoint),
// BM_FreeFunction / BM_FreeFunctionRaw, BM_MethodPair / BM_MethodPairRaw,
// BM_VectorAdd / BM_VectorAddRaw; BM_PairedBudgetAllocator (the memory budget's allocator against
// Lua's own), BM_PairedWatchdog (a domain's per-frame call against a bare state's) and
// BM_PairedWatchdogTightLoop (a computing loop watched by the watchdog against an unwatched one),
// BM_PairedCallbackObject / BM_PairedCallbackNumber (C++ calling a Lua callback with an object or a
// number against the same call pushed by hand).
// bench/script/compare.sh prints the ratios.
// Per-frame benchmarks report heap allocations per frame, counted both by a lua_Alloc wrapper and by
// the global operator new.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <new>

#include <glm/vec3.hpp>

#include "bench/support/Ratios.h"
#include "bench/tasks/AllocationCounter.h"
#include "engine/script/Debugger.h"
#include "engine/script/Script.h"

namespace {

long luaAllocations = 0;

void* CountingAlloc(void*, void* ptr, std::size_t, std::size_t size) {
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    ++luaAllocations;  // a new block or a resized one: both are heap work
    return std::realloc(ptr, size);
}

using namespace engine::script;

const char* kUpdate = R"lua(
local Main = Class("OrnHot.Main")
Main.x, Main.v = 0, 1
function Main.Update(dt)
  Main.v = Main.v - Main.x * dt
  Main.x = Main.x + Main.v * dt
end
)lua";

ChunkPackage Package() {
    ChunkPackage p;
    p.chunks.push_back({"OrnHot/Main", CompileChunk(kUpdate, "OrnHot/Main.lua", true)});
    return p;
}

// Runs `body` as frames and reports the allocations made in steady state.
template <class Body>
void Frames(benchmark::State& state, Body&& body) {
    for (int i = 0; i < 1000; ++i) body();  // warm-up: stacks and caches reach their size
    const long lua0 = luaAllocations;
    const long cpp0 = static_cast<long>(bench::Allocations());
    for (auto _ : state) body();
    const double frames = static_cast<double>(state.iterations());
    state.counters["lua_allocs_per_frame"] = static_cast<double>(luaAllocations - lua0) / frames;
    state.counters["new_per_frame"] =
        static_cast<double>(static_cast<long>(bench::Allocations()) - cpp0) / frames;
}

void BM_UpdateRaw(benchmark::State& state) {
    Domain d(&CountingAlloc, nullptr);
    d.LoadPackage(Package());
    const Method update = d.FindMethod("OrnHot.Main", "Update", 1);
    lua_State* L = d.State();
    const int ref = update.function.Slot();
    Frames(state, [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 0.016);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
    });
}
BENCHMARK(BM_UpdateRaw);

void BM_UpdateHandle(benchmark::State& state) {
    Domain d(&CountingAlloc, nullptr);
    d.LoadPackage(Package());
    const Method update = d.FindMethod("OrnHot.Main", "Update", 1);
    Frames(state, [&] {
        auto call = d.BeginInvoke(update);
        call.Push(0.016f);
        call.Invoke(0);  // Update returns nothing: no result count to take
    });
}
BENCHMARK(BM_UpdateHandle);

void BM_UpdateHandleDebugger(benchmark::State& state) {
    Domain d(&CountingAlloc, nullptr);
    d.LoadPackage(Package());
    Debugger debugger(d, 0);
    const Method update = d.FindMethod("OrnHot.Main", "Update", 1);
    Frames(state, [&] {
        auto call = d.BeginInvoke(update);
        call.Push(0.016f);
        call.Invoke(0);  // Update returns nothing: no result count to take
    });
}
BENCHMARK(BM_UpdateHandleDebugger);

// --- calls from Lua into C++ -----------------------------------------------------------------

constexpr const char* kFreeLoop = "local f = Add; local s = 0; for i = 1, 1000 do s = f(s, i) end; return s";
constexpr const char* kMethodLoop = "local o = obj; for i = 1, 1000 do o:Set(i); o:Get() end";
constexpr const char* kVectorLoop =
    "local a, b = V(1, 2, 3), V(0.5, 0.5, 0.5); for i = 1, 1000 do a = a + b end; return a";

int Add(int a, int b) {
    return a + b;
}

int RawAdd(lua_State* L) {
    const lua_Integer a = luaL_checkinteger(L, 1);
    const lua_Integer b = luaL_checkinteger(L, 2);
    lua_pushinteger(L, a + b);
    return 1;
}

struct Counter {
    int n = 0;
    void Set(int v) { n = v; }
    int Get() const { return n; }
};

int RawSet(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, "RawCounter"));
    c->n = static_cast<int>(luaL_checkinteger(L, 2));
    return 0;
}
int RawGet(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, "RawCounter"));
    lua_pushinteger(L, c->n);
    return 1;
}

int RawVecNew(lua_State* L) {
    auto* v = static_cast<glm::vec3*>(lua_newuserdatauv(L, sizeof(glm::vec3), 0));
    *v = glm::vec3(luaL_optnumber(L, 1, 0), luaL_optnumber(L, 2, 0), luaL_optnumber(L, 3, 0));
    luaL_setmetatable(L, "RawVec3");
    return 1;
}
int RawVecAdd(lua_State* L) {
    const auto* a = static_cast<glm::vec3*>(luaL_checkudata(L, 1, "RawVec3"));
    const auto* b = static_cast<glm::vec3*>(luaL_checkudata(L, 2, "RawVec3"));
    auto* r = static_cast<glm::vec3*>(lua_newuserdatauv(L, sizeof(glm::vec3), 0));
    *r = *a + *b;
    luaL_setmetatable(L, "RawVec3");
    return 1;
}

void RunLoop(benchmark::State& state, Domain& d, const char* loop) {
    lua_State* L = d.State();
    if (luaL_loadstring(L, loop) != LUA_OK) std::abort();
    const Ref fn = Ref::Pop(L);
    for (auto _ : state) {
        fn.Push(L);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_FreeFunction(benchmark::State& state) {
    Domain d;
    d.Function<&Add>("Add");
    RunLoop(state, d, kFreeLoop);
}
BENCHMARK(BM_FreeFunction);

void BM_FreeFunctionRaw(benchmark::State& state) {
    Domain d;
    lua_register(d.State(), "Add", &RawAdd);
    RunLoop(state, d, kFreeLoop);
}
BENCHMARK(BM_FreeFunctionRaw);

void BM_MethodPair(benchmark::State& state) {
    Domain d;
    d.Class<Counter>("Counter").Constructor<>().Method<&Counter::Set>("Set").Method<&Counter::Get>("Get");
    d.RunText("obj = Counter()");
    RunLoop(state, d, kMethodLoop);
}
BENCHMARK(BM_MethodPair);

void BM_MethodPairRaw(benchmark::State& state) {
    Domain d;
    lua_State* L = d.State();
    luaL_newmetatable(L, "RawCounter");
    lua_newtable(L);
    lua_pushcfunction(L, &RawSet);
    lua_setfield(L, -2, "Set");
    lua_pushcfunction(L, &RawGet);
    lua_setfield(L, -2, "Get");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    new (lua_newuserdatauv(L, sizeof(Counter), 0)) Counter();
    luaL_setmetatable(L, "RawCounter");
    lua_setglobal(L, "obj");
    RunLoop(state, d, kMethodLoop);
}
BENCHMARK(BM_MethodPairRaw);

void BM_VectorAdd(benchmark::State& state) {
    Domain d;
    BindVectors(d);
    d.RunText("V = Vector3");
    RunLoop(state, d, kVectorLoop);
}
BENCHMARK(BM_VectorAdd);

void BM_VectorAddRaw(benchmark::State& state) {
    Domain d;
    lua_State* L = d.State();
    luaL_newmetatable(L, "RawVec3");
    lua_pushcfunction(L, &RawVecAdd);
    lua_setfield(L, -2, "__add");
    lua_pop(L, 1);
    lua_register(L, "V", &RawVecNew);
    RunLoop(state, d, kVectorLoop);
}
BENCHMARK(BM_VectorAddRaw);

// --- paired runs --------------------------------------------------------------------------------
// On a shared machine the load drifts between benchmarks; these time ours and the baseline in
// alternating batches inside one benchmark, so both see the same load, and report ours/baseline.

template <class Ours, class Base>
void Paired(benchmark::State& state, Ours&& ours, Base&& base, int batch) {
    using Clock = std::chrono::steady_clock;
    Clock::duration tOurs{}, tBase{};
    bool oursFirst = true;
    for (auto _ : state) {
        auto run = [&](auto& f, Clock::duration& total) {
            const auto t0 = Clock::now();
            for (int i = 0; i < batch; ++i) f();
            total += Clock::now() - t0;
        };
        if (oursFirst) {
            run(ours, tOurs);
            run(base, tBase);
        } else {
            run(base, tBase);
            run(ours, tOurs);
        }
        oursFirst = !oursFirst;
    }
    state.counters["ratio"] = static_cast<double>(tOurs.count()) / static_cast<double>(tBase.count());
}

struct UpdateFixture {
    Domain d;
    Method update;
    lua_State* L;
    int ref;
    UpdateFixture() {
        d.LoadPackage(Package());
        update = d.FindMethod("OrnHot.Main", "Update", 1);
        L = d.State();
        ref = update.function.Slot();
    }
    void Raw() {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 0.016);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
    }
    void Handle() {
        auto call = d.BeginInvoke(update);
        call.Push(0.016f);
        call.Invoke(0);
    }
};

void BM_PairedUpdate(benchmark::State& state) {
    UpdateFixture f;
    Paired(
        state, [&] { f.Handle(); }, [&] { f.Raw(); }, 256);
}
BENCHMARK(BM_PairedUpdate);

void BM_PairedUpdateDebugger(benchmark::State& state) {
    UpdateFixture on, off;
    Debugger debugger(on.d, 0);
    Paired(
        state, [&] { on.Handle(); }, [&] { off.Handle(); }, 256);
}
BENCHMARK(BM_PairedUpdateDebugger);

struct LoopFixture {
    Domain d;
    Ref fn;
    void Load(const char* loop) {
        lua_State* L = d.State();
        if (luaL_loadstring(L, loop) != LUA_OK) std::abort();
        fn = Ref::Pop(L);
    }
    void Run() {
        lua_State* L = d.State();
        fn.Push(L);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) std::abort();
    }
};

void BM_PairedFreeFunction(benchmark::State& state) {
    LoopFixture ours, base;
    ours.d.Function<&Add>("Add");
    lua_register(base.d.State(), "Add", &RawAdd);
    ours.Load(kFreeLoop);
    base.Load(kFreeLoop);
    Paired(
        state, [&] { ours.Run(); }, [&] { base.Run(); }, 4);
}
BENCHMARK(BM_PairedFreeFunction);

void BM_PairedMethodPair(benchmark::State& state) {
    LoopFixture ours, base;
    ours.d.Class<Counter>("Counter").Constructor<>().Method<&Counter::Set>("Set").Method<&Counter::Get>(
        "Get");
    ours.d.RunText("obj = Counter()");
    lua_State* L = base.d.State();
    luaL_newmetatable(L, "RawCounter");
    lua_newtable(L);
    lua_pushcfunction(L, &RawSet);
    lua_setfield(L, -2, "Set");
    lua_pushcfunction(L, &RawGet);
    lua_setfield(L, -2, "Get");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    new (lua_newuserdatauv(L, sizeof(Counter), 0)) Counter();
    luaL_setmetatable(L, "RawCounter");
    lua_setglobal(L, "obj");
    ours.Load(kMethodLoop);
    base.Load(kMethodLoop);
    Paired(
        state, [&] { ours.Run(); }, [&] { base.Run(); }, 4);
}
BENCHMARK(BM_PairedMethodPair);

void BM_PairedVectorAdd(benchmark::State& state) {
    LoopFixture ours, base;
    BindVectors(ours.d);
    ours.d.RunText("V = Vector3");
    lua_State* L = base.d.State();
    luaL_newmetatable(L, "RawVec3");
    lua_pushcfunction(L, &RawVecAdd);
    lua_setfield(L, -2, "__add");
    lua_pop(L, 1);
    lua_register(L, "V", &RawVecNew);
    ours.Load(kVectorLoop);
    base.Load(kVectorLoop);
    Paired(
        state, [&] { ours.Run(); }, [&] { base.Run(); }, 4);
}
BENCHMARK(BM_PairedVectorAdd);

// --- the budgets -------------------------------------------------------------------------------
// The memory budget's allocator against Lua's own, on the same frame loop (an Update that
// allocates a table and a string every frame, so every frame goes through the allocator), both
// on bare states without hooks; the limit is armed as while hot-fix code runs. Goal <= 1.03.

const char* kAllocatingUpdate = R"lua(
S = 0
function Update(dt)
  local t = {dt, dt * 2, dt * 3}
  S = #(tostring(t[2]) .. "x")
end
)lua";

struct BareState {
    lua_State* L;
    explicit BareState(lua_State* state) : L(state) {
        luaL_openlibs(L);
        if (luaL_dostring(L, kAllocatingUpdate) != LUA_OK) std::abort();
        lua_getglobal(L, "Update");
    }
    ~BareState() { lua_close(L); }
    void Frame() {
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 0.016);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
    }
};

void BM_PairedBudgetAllocator(benchmark::State& state) {
    detail::StateCore core;
    core.memoryLimit = Domain::kDefaultMemoryLimit;
    core.watchDepth = 1;  // as inside a call into Lua: the limit is checked on every growth
    BareState ours(lua_newstate(&detail::BudgetAlloc, &core));
    BareState base(luaL_newstate());
    Paired(
        state, [&] { ours.Frame(); }, [&] { base.Frame(); }, 256);
}
BENCHMARK(BM_PairedBudgetAllocator);

// The whole per-frame call of a domain (watchdog scope, budgeted allocator) against the
// same Update on a bare state with neither. Reported, no goal: it is the price of the watchdog.
void BM_PairedWatchdog(benchmark::State& state) {
    UpdateFixture ours;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L,
                      "Main = {x = 0, v = 1} function Update(dt) Main.v = Main.v - Main.x * dt; "
                      "Main.x = Main.x + Main.v * dt end") != LUA_OK)
        std::abort();
    lua_getglobal(L, "Update");
    Paired(
        state, [&] { ours.Handle(); },
        [&] {
            lua_pushvalue(L, 1);
            lua_pushnumber(L, 0.016);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
        },
        256);
    lua_close(L);
}
BENCHMARK(BM_PairedWatchdog);

// A tight Lua loop (no calls out) in a domain, watched by the watchdog, against the same loop on a
// bare state: what watching costs code that computes (a count hook would double it). Reported, no
// goal.
void BM_PairedWatchdogTightLoop(benchmark::State& state) {
    constexpr const char* kLoop = "local s = 0 for i = 1, 20000 do s = s + i % 7 end return s";
    LoopFixture ours;
    ours.Load(kLoop);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, kLoop) != LUA_OK) std::abort();
    Paired(
        state,
        [&] {
            auto call = ours.d.BeginInvoke(Method{ours.fn, 0, false});
            call.Invoke(0);
        },
        [&] {
            lua_pushvalue(L, 1);
            if (lua_pcall(L, 0, 0, 0) != LUA_OK) std::abort();
        },
        4);
    lua_close(L);
}
BENCHMARK(BM_PairedWatchdogTightLoop);

// C++ calling a Lua callback with an argument, as listener lists and tween setters do: ours pushes
// an object argument inside a protected call (an argument it cannot push must not end the process),
// a number directly; the baseline pushes both directly before its lua_pcall.
struct CallbackFixture {
    Domain d;
    Ref fn;
    lua_State* L;
    CallbackFixture() : L(d.State()) {
        d.Class<Counter>("Counter").Method<&Counter::Get>("Get");
        luaL_newmetatable(L, "RawCounter");
        lua_pop(L, 1);
        d.RunText("n = 0; function OnValue(v) n = n + 1 end");
        lua_getglobal(L, "OnValue");
        fn = Ref::Pop(L);
    }
    template <class Push>
    void Raw(Push&& push) {
        const int base = lua_gettop(L);
        fn.Push(L);
        push();
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
        lua_settop(L, base);
    }
};

void BM_PairedCallbackObject(benchmark::State& state) {
    CallbackFixture f;
    Counter counter;
    auto ours = Callback<void(Counter*)>::From(f.fn);
    Paired(
        state, [&] { ours(&counter); },
        [&] {
            f.Raw([&] {
                *static_cast<Counter**>(lua_newuserdatauv(f.L, sizeof(Counter*), 0)) = &counter;
                luaL_setmetatable(f.L, "RawCounter");
            });
        },
        256);
}
BENCHMARK(BM_PairedCallbackObject);

void BM_PairedCallbackNumber(benchmark::State& state) {
    CallbackFixture f;
    auto ours = Callback<void(float)>::From(f.fn);
    Paired(
        state, [&] { ours(0.5f); }, [&] { f.Raw([&] { lua_pushnumber(f.L, 0.5); }); }, 256);
}
BENCHMARK(BM_PairedCallbackNumber);

}  // namespace

// Ours over the hand-written Lua C API code; the paired cases measure their own ratio.
int main(int argc, char** argv) {
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"update_handle", "BM_UpdateHandle", "BM_UpdateRaw", "cpu"},
            {"update_handle_debugger", "BM_UpdateHandleDebugger", "BM_UpdateHandle", "cpu"},
            {"free_function", "BM_FreeFunction", "BM_FreeFunctionRaw", "cpu"},
            {"method_pair", "BM_MethodPair", "BM_MethodPairRaw", "cpu"},
            {"vector_add", "BM_VectorAdd", "BM_VectorAddRaw", "cpu"},
            {"paired_update", "BM_PairedUpdate", "", "ratio"},
            {"paired_update_debugger", "BM_PairedUpdateDebugger", "", "ratio"},
            {"paired_free_function", "BM_PairedFreeFunction", "", "ratio"},
            {"paired_method_pair", "BM_PairedMethodPair", "", "ratio"},
            {"paired_vector_add", "BM_PairedVectorAdd", "", "ratio"},
            {"paired_callback_object", "BM_PairedCallbackObject", "", "ratio"},
            {"paired_callback_number", "BM_PairedCallbackNumber", "", "ratio"},
            // The engine's hot members against hand-written Lua C API code (SurfaceBench.cpp).
            {"node_position_get", "BM_PairedSurface/node_position_get", "", "ratio"},
            {"node_position_set", "BM_PairedSurface/node_position_set", "", "ratio"},
            {"node_rotation_get", "BM_PairedSurface/node_rotation_get", "", "ratio"},
            {"node_rotation_set", "BM_PairedSurface/node_rotation_set", "", "ratio"},
            {"vector_arithmetic", "BM_PairedSurface/vector_arithmetic", "", "ratio"},
            {"component_lookup", "BM_PairedSurface/component_lookup", "", "ratio"},
            {"tween_start", "BM_PairedSurface/tween_start", "", "ratio"},
        });
}
