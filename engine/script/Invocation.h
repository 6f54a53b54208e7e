#pragma once
// Invocation: one call of a resolved Lua function, built up on the stack without allocating.
//
//     auto call = domain.BeginInvoke(update);   // pushes the function (no lookup)
//     call.Push(deltaTime);                      // arguments one by one
//     call.Invoke();                             // lua_pcall; ScriptError on a Lua error
//     float r = call.Result<float>(0);           // results, while the context lives
//
// Invoke(n) keeps exactly n results (Invoke(0) for the per-frame update, which returns nothing).
//
// The destructor restores the stack to where it was before BeginInvoke, on every path, also when
// Invoke raised. Contexts nest (a callback may invoke while another context is open) but must be
// released in reverse order. Main thread only. The call runs on a Lua thread of its own (see
// StateCore), so State() is not the domain's main thread.
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/Assert.h"
#include "engine/script/Callback.h"
#include "engine/script/Lua.h"
#include "engine/script/Ref.h"
#include "engine/script/ScriptError.h"
#include "engine/script/Stack.h"
#include "engine/script/detail/Watchdog.h"

namespace engine::script {

class Invocation {
public:
    // `L` is any thread of the domain; the call runs on the domain's invocation thread.
    Invocation(lua_State* L, const Ref& function) : Invocation(detail::CoreOf(L), function) {}
    Invocation(detail::StateCore& domainCore, const Ref& function) : core(domainCore), L(core.invokeThread) {
        if (core.invokeDepth++ == 0) {
            base = 1;  // nothing but the handler is on the idle invocation thread
            handler = 1;
            ORN_ASSERT(lua_gettop(this->L) == 1, "the idle invocation thread holds more than its handler");
        } else {
            // Nested in a call on this thread: slot 1 is some frame's argument now.
            base = lua_gettop(this->L);
            lua_rawgeti(this->L, LUA_REGISTRYINDEX, core.tracebackRef);
            handler = base + 1;
        }
        function.Push(this->L);
        functionIndex = handler + 1;
    }
    ~Invocation() {
        // Releasing an outer context first would leave this one restoring a top above the stack.
        ORN_ASSERT(lua_gettop(L) >= base, "invocation contexts released out of order");
        // After a top-level call without results the stack is already back at its base.
        if (!(invoked && results == 0 && handler == base)) {
            lua_settop(L, base);
        } else {
            ORN_ASSERT(lua_gettop(L) == base, "a call without results left values on the invocation thread");
        }
        --core.invokeDepth;
    }
    Invocation(const Invocation&) = delete;
    Invocation& operator=(const Invocation&) = delete;

    // Arguments go on through the context only (it counts them).
    // An argument that cannot be pushed (a class this domain has not bound) throws ScriptError.
    template <class T>
    Invocation& Push(T&& value) {
        if constexpr (detail::kPlainPush<T>) {
            nargs += script::Push(L, std::forward<T>(value));
        } else {
            detail::PushArguments(L, lua_gettop(L), std::forward<T>(value));
            ++nargs;
        }
        return *this;
    }
    Invocation& PushNumber(lua_Number v) {
        lua_pushnumber(L, v);
        ++nargs;
        return *this;
    }

    // Calls with every argument pushed; keeps `nresults` results (all of them by default).
    void Invoke(int nresults = LUA_MULTRET) {
        if (invoked) CalledTwice();
        invoked = true;
        detail::WatchScope watch(core, L);
        if (lua_pcall(L, nargs, nresults, handler) != LUA_OK) Fail();
        results = nresults == LUA_MULTRET ? lua_gettop(L) - functionIndex + 1 : nresults;
    }

    int ResultCount() const { return results; }
    // Result `i` (0-based) converted to T; ScriptError when it is missing or of another type.
    template <class T>
    T Result(int i = 0) const {
        const int index = functionIndex + i;
        using B = std::remove_cv_t<std::remove_reference_t<T>>;
        if constexpr (!std::is_same_v<B, Value> && !std::is_same_v<B, Ref>) {
            if (i >= results || !Stack<B>::Is(L, index)) {
                throw ScriptError("result " + std::to_string(i) + " is missing or of another type", "");
            }
        }
        return Stack<B>::Get(L, index);
    }
    // Stack index of result `i` for direct Lua API access.
    int ResultIndex(int i = 0) const { return functionIndex + i; }
    lua_State* State() const { return L; }

private:
    // Out of line and cold, so that the per-frame path stays small enough to inline.
    [[noreturn, gnu::cold]] void Fail();
    [[noreturn, gnu::cold]] static void CalledTwice();

    detail::StateCore& core;
    lua_State* L;
    int base = 0;
    int handler = 0;
    int functionIndex = 0;
    int nargs = 0;
    int results = 0;
    bool invoked = false;
};

}  // namespace engine::script
