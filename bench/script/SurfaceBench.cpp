// The hot members of the engine's Lua classes against hand-written Lua C API code doing the same
// work, timed in alternating batches inside one benchmark so both see the same machine load:
//   node position get / set, node rotation get / set, vector arithmetic, component lookup by class,
//   tween start.
// The hand-written side is what a careful binding written directly on the C API would do: a
// metatable per class, a __index / __newindex that dispatches on the key, a userdata per vector,
// and for engine objects the pointer with its weak handle (checked before use), so that both sides
// refuse a destroyed object. The last lines of the program's output are `ratio <case> <value>x`
// (ours / hand-written; the goal is <= 1.1), printed with the program's other ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/script/Script.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectNode.h"

namespace {

using namespace engine::script;

// --- the hand-written side ---------------------------------------------------------------------

struct RawObject {
    // Untyped, so it has to be read back as the very type it was stored as; the metatable name
    // stands for that type.
    void* object;
    // Watches the object whose lifetime counts, which need not be `object` itself: a node's box
    // watches its scene object.
    engine::Handle<const engine::Object> life;
};

// Takes argument i as a T*. The metatable name is the only type check, so each name must go with
// one T. Both failures raise a Lua error and do not return, so callers use the result without a
// null test.
template <class T>
T* RawCheck(lua_State* L, int i, const char* mt) {
    auto* box = static_cast<RawObject*>(luaL_checkudata(L, i, mt));
    if (!box->life) luaL_argerror(L, i, "object was destroyed");
    return static_cast<T*>(box->object);
}

void RawPushObject(lua_State* L, void* object, const engine::Object* life, const char* mt) {
    auto* box = static_cast<RawObject*>(lua_newuserdatauv(L, sizeof(RawObject), 0));
    box->object = object;
    // Lua hands out raw memory, so the handle has to be constructed in place; assigning to it
    // would treat garbage as a live handle.
    new (&box->life) engine::Handle<const engine::Object>(life);
    // Looks the metatable up by name, so RawRegister must have created it first; a box without it
    // would fail the luaL_checkudata in RawCheck.
    luaL_setmetatable(L, mt);
}

void RawPushVec(lua_State* L, const glm::vec3& v) {
    *static_cast<glm::vec3*>(lua_newuserdatauv(L, sizeof(glm::vec3), 0)) = v;
    luaL_setmetatable(L, "RawVec3");
}
void RawPushQuat(lua_State* L, const glm::quat& q) {
    *static_cast<glm::quat*>(lua_newuserdatauv(L, sizeof(glm::quat), 0)) = q;
    luaL_setmetatable(L, "RawQuat");
}

// __index of a node: the box is argument 1 and the key argument 2. Keys are compared in turn, so
// `rotation` costs one comparison more than `position`. Each read allocates a new userdata holding
// a copy, so changing that copy does not move the node.
int RawNodeIndex(lua_State* L) {
    auto* node = RawCheck<engine::Node>(L, 1, "RawNode");
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "position") == 0) {
        RawPushVec(L, node->GetPosition());
        return 1;
    }
    if (std::strcmp(key, "rotation") == 0) {
        RawPushQuat(L, node->GetRotation());
        return 1;
    }
    // No results, which Lua code reads as nil for an unknown key.
    return 0;
}

// __newindex of a node, with the new value as argument 3. Unlike a read, an unknown key raises an
// error here, so a mistyped assignment is not lost silently.
int RawNodeNewIndex(lua_State* L) {
    auto* node = RawCheck<engine::Node>(L, 1, "RawNode");
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "position") == 0) {
        node->SetPosition(*static_cast<glm::vec3*>(luaL_checkudata(L, 3, "RawVec3")));
        return 0;
    }
    if (std::strcmp(key, "rotation") == 0) {
        node->SetRotation(*static_cast<glm::quat*>(luaL_checkudata(L, 3, "RawQuat")));
        return 0;
    }
    return luaL_error(L, "no such property");
}

int RawVecAdd(lua_State* L) {
    const auto* a = static_cast<glm::vec3*>(luaL_checkudata(L, 1, "RawVec3"));
    const auto* b = static_cast<glm::vec3*>(luaL_checkudata(L, 2, "RawVec3"));
    RawPushVec(L, *a + *b);
    return 1;
}
// The vector has to be the left operand: `y * 0.5` works, while `0.5 * y` puts the number in
// argument 1 and raises an error. With b at 0.5 the product is 0.25 per axis, so one pass of the
// arithmetic loop takes x from (1, 2, 3) to (1.25, 2.25, 3.25) and allocates two userdata.
int RawVecMul(lua_State* L) {
    const auto* a = static_cast<glm::vec3*>(luaL_checkudata(L, 1, "RawVec3"));
    RawPushVec(L, *a * static_cast<float>(luaL_checknumber(L, 2)));
    return 1;
}

// obj:GetComponent(kind): the kind is a class table whose field `id` names the C++ type here.
int RawGetComponent(lua_State* L) {
    auto* object = RawCheck<engine::SceneObject>(L, 1, "RawObject");
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_getfield(L, 2, "id");
    // A missing or non-numeric `id` reads as 0, which matches no type, so the lookup ends in nil.
    const lua_Integer id = lua_tointeger(L, -1);
    lua_pop(L, 1);
    for (std::size_t i = 0; i < object->GetComponentCount(); ++i) {
        engine::Component* c = object->GetComponentAt(i);
        if (!c || c->IsDestroyed()) continue;
        if (id == 1) {
            // The cast also accepts classes derived from Button, and the first match wins.
            if (auto* b = dynamic_cast<engine::ui::Button*>(c)) {
                // The button serves as its own life handle. A new box is allocated on each lookup,
                // even for the same button.
                RawPushObject(L, b, b, "RawButton");
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

int RawMoveTo(lua_State* L) {
    auto* object = RawCheck<engine::SceneObject>(L, 1, "RawObject");
    // Copied out of the userdata, because the tween can outlive the Lua vector it was given.
    const glm::vec3 end = *static_cast<glm::vec3*>(luaL_checkudata(L, 2, "RawVec3"));
    const float duration = static_cast<float>(luaL_checknumber(L, 3));
    // Captured by value, so the getter and the setter each hold their own handle after this
    // function returns.
    engine::Handle<engine::SceneObject> h(object);
    engine::tween::Tween t =
        engine::tween::Tweens::To([h] { return h->GetNode().GetPosition(); },
                                  [h](glm::vec3 v) { h->GetNode().SetPosition(v); }, end, duration);
    t.SetTarget(object);
    *static_cast<engine::tween::Tween*>(lua_newuserdatauv(L, sizeof(engine::tween::Tween), 0)) = t;
    luaL_setmetatable(L, "RawTween");
    return 1;
}

// Builds the metatables first and the globals after them, since the push helpers find a metatable
// by name. Each block pops what it leaves on the stack. The globals must carry the same names as
// in OursRegister, because both sides run the same loop text.
void RawRegister(lua_State* L, engine::SceneObject& object) {
    luaL_newmetatable(L, "RawVec3");
    lua_pushcfunction(L, &RawVecAdd);
    lua_setfield(L, -2, "__add");
    lua_pushcfunction(L, &RawVecMul);
    lua_setfield(L, -2, "__mul");
    lua_pop(L, 1);
    // RawQuat, RawTween and RawButton stay empty: they serve as type tags, with no operations of
    // their own.
    luaL_newmetatable(L, "RawQuat");
    lua_pop(L, 1);
    luaL_newmetatable(L, "RawTween");
    lua_pop(L, 1);
    luaL_newmetatable(L, "RawButton");
    lua_pop(L, 1);
    luaL_newmetatable(L, "RawNode");
    lua_pushcfunction(L, &RawNodeIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &RawNodeNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    luaL_newmetatable(L, "RawObject");
    // Here __index is a table, not a function, so Lua finds GetComponent without calling into C.
    // The first lua_setfield puts the function into this table, the second puts the table into the
    // metatable.
    lua_newtable(L);
    lua_pushcfunction(L, &RawGetComponent);
    lua_setfield(L, -2, "GetComponent");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    lua_newtable(L);
    // Must agree with the `id == 1` test in RawGetComponent.
    lua_pushinteger(L, 1);
    lua_setfield(L, -2, "id");
    lua_setglobal(L, "Button");
    lua_pushcfunction(L, &RawMoveTo);
    lua_setglobal(L, "MoveTo");
    RawPushObject(L, &object, &object, "RawObject");
    lua_setglobal(L, "obj");
    // The node is boxed with the scene object as its life, so access through `node` is refused
    // once the object is gone.
    RawPushObject(L, &object.GetNode(), &object, "RawNode");
    lua_setglobal(L, "node");
    RawPushVec(L, glm::vec3(1.0f, 2.0f, 3.0f));
    lua_setglobal(L, "a");
    RawPushVec(L, glm::vec3(0.5f));
    lua_setglobal(L, "b");
    // The w component comes first, so this is the identity rotation, equal to
    // `Quaternion.identity` on the other side.
    RawPushQuat(L, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    lua_setglobal(L, "q");
    lua_pushcfunction(L, [](lua_State* S) -> int {
        RawPushVec(S, glm::vec3(static_cast<float>(luaL_checknumber(S, 1)),
                                static_cast<float>(luaL_checknumber(S, 2)),
                                static_cast<float>(luaL_checknumber(S, 3))));
        return 1;
    });
    lua_setglobal(L, "V");
}

// --- our side ----------------------------------------------------------------------------------

void OursRegister(Domain& d, engine::SceneObject& object) {
    // Both binding calls come before RunText, whose script already uses Vector3, Quaternion and
    // the engine tables.
    BindVectors(d);
    BindEngineClasses(d);
    d.Set("obj", &object);
    d.Set("node", &object.GetNode());
    d.RunText(R"lua(
      Button = engine.ui.Button
      MoveTo = engine.tween.Tweens.MoveTo
      V = Vector3
      a, b, q = Vector3(1, 2, 3), Vector3(0.5, 0.5, 0.5), Quaternion.identity
    )lua");
}

// The same Lua text runs on both sides.
struct Case {
    const char* name;
    const char* loop;
};

// The loops copy globals into locals first, so global lookups stay out of the repeated work. Each
// name becomes a benchmark name, which the table in ScriptBench.cpp's main repeats, so a new case
// needs a row there too.
constexpr Case kCases[] = {
    {"node_position_get", "local n = node; local p; for i = 1, 1000 do p = n.position end"},
    {"node_position_set", "local n, v = node, a; for i = 1, 1000 do n.position = v end"},
    {"node_rotation_get", "local n = node; local r; for i = 1, 1000 do r = n.rotation end"},
    {"node_rotation_set", "local n, r = node, q; for i = 1, 1000 do n.rotation = r end"},
    {"vector_arithmetic", "local x, y = a, b; for i = 1, 1000 do x = x + y * 0.5 end"},
    {"component_lookup", "local o, B = obj, Button; local c; for i = 1, 1000 do c = o:GetComponent(B) end"},
    {"tween_start", "local o, to = obj, V(1, 2, 3); for i = 1, 100 do MoveTo(o, to, 1) end"},
};

// One Lua state with its compiled loop. The domain is declared first and so destroyed last, after
// the reference into its state.
struct Side {
    Domain domain;
    Ref loop;
    void Load(const char* text) {
        lua_State* L = domain.State();
        if (luaL_loadstring(L, text) != LUA_OK) std::abort();
        loop = Ref::Pop(L);
    }
    void Run() {
        lua_State* L = domain.State();
        // lua_pcall consumes the function, so each run pushes it again from the reference.
        loop.Push(L);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        engine::tween::Tweens::KillAll();  // the tween case keeps the pool at its size
    }
};

// The library may call this several times while it settles on an iteration count, so the world,
// both states and the loops are built anew on each call.
void BM_PairedSurface(benchmark::State& state, const Case& c) {
    engine::World::Reset();
    engine::SceneObject* object = engine::SceneObject::Create("Hero");
    object->AddComponent<engine::ui::Image>();
    object->AddComponent<engine::ui::Button>();
    // Two separate Lua states work on the same scene object, so neither side gets a cheaper one.
    Side ours, raw;
    OursRegister(ours.domain, *object);
    RawRegister(raw.domain.State(), *object);
    ours.Load(c.loop);
    raw.Load(c.loop);
    // Untimed rounds before the first measurement let heaps and caches settle: 20 runs of a
    // 1000-step loop make 20,000 operations per side.
    for (int i = 0; i < 20; ++i) {
        ours.Run();
        raw.Run();
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration tOurs{}, tRaw{};
    bool oursFirst = true;
    for (auto _ : state) {
        auto run = [](Side& s, Clock::duration& total) {
            const auto t0 = Clock::now();
            // Four runs share one pair of clock reads, which makes 4000 operations, or 400 tween
            // starts. The KillAll at the end of Run is timed too, equally often on both sides.
            for (int i = 0; i < 4; ++i) s.Run();
            total += Clock::now() - t0;
        };
        // The order flips on each iteration, so neither side always profits from running second.
        if (oursFirst) {
            run(ours, tOurs);
            run(raw, tRaw);
        } else {
            run(raw, tRaw);
            run(ours, tOurs);
        }
        oursFirst = !oursFirst;
    }
    // A quotient of totals, not a mean of per-batch ratios: 550 ticks against 500 give 1.1.
    // RatioReporter looks the counter up under this exact name.
    state.counters["ratio"] = static_cast<double>(tOurs.count()) / static_cast<double>(tRaw.count());
    engine::World::Reset();
}

// Initialised during static initialisation, so the cases are registered before main runs the
// benchmarks.
const bool kRegistered = [] {
    for (const Case& c : kCases) {
        // The lambda may hold a reference to the case because kCases has static storage and
        // outlives the runs.
        benchmark::RegisterBenchmark((std::string("BM_PairedSurface/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { BM_PairedSurface(s, c); });
    }
    return true;
}();

}  // namespace
