#pragma once
// Ref: a strong reference from C++ to one Lua value of a domain (a registry slot). Copying takes
// a second slot; destruction frees the slot, or does nothing once the domain has closed, so a Ref
// may outlive its domain safely (Valid() is then false and it must not be pushed).
// Main thread only.
#include <memory>
#include <utility>

#include "engine/script/Lua.h"
#include "engine/script/detail/Core.h"

namespace engine::script {

class Ref {
public:
    Ref() = default;
    // References the value at `index` of any thread of the domain; the stack is unchanged.
    Ref(lua_State* L, int index) {
        const detail::StateCore& core = detail::CoreOf(L);
        main = core.main;
        alive = core.alive;
        lua_pushvalue(L, index);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Takes the value on top of the stack (pops it).
    static Ref Pop(lua_State* L) {
        Ref r(L, -1);
        lua_pop(L, 1);
        return r;
    }
    Ref(const Ref& other) { CopyFrom(other); }
    Ref& operator=(const Ref& other) {
        if (this != &other) {
            Reset();
            CopyFrom(other);
        }
        return *this;
    }
    Ref(Ref&& other) noexcept
        : main(std::exchange(other.main, nullptr)),
          ref(std::exchange(other.ref, LUA_NOREF)),
          alive(std::move(other.alive)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            Reset();
            main = std::exchange(other.main, nullptr);
            ref = std::exchange(other.ref, LUA_NOREF);
            alive = std::move(other.alive);
        }
        return *this;
    }
    ~Ref() { Reset(); }

    // True when the reference is set and its domain still exists.
    bool Valid() const { return ref != LUA_NOREF && ref != LUA_REFNIL && !alive.expired(); }
    explicit operator bool() const { return Valid(); }

    // Pushes the value onto `L`, a thread of the same domain. No lookup, no allocation.
    void Push(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }
    int Slot() const { return ref; }
    // The domain's main thread (nullptr for an empty Ref).
    lua_State* MainThread() const { return main; }

    void Reset() {
        if (ref != LUA_NOREF && !alive.expired()) luaL_unref(main, LUA_REGISTRYINDEX, ref);
        ref = LUA_NOREF;
        main = nullptr;
        alive.reset();
    }

private:
    void CopyFrom(const Ref& other) {
        if (!other.Valid()) return;
        other.Push(other.main);
        *this = Pop(other.main);
    }

    lua_State* main = nullptr;
    int ref = LUA_NOREF;
    std::weak_ptr<bool> alive;
};

}  // namespace engine::script
