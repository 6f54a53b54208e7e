#pragma once
// Lua functions as C++ callbacks: Stack<std::function<R(A...)>> turns a Lua function argument into
// a std::function of exactly that signature, so a bound C++ member taking a callback accepts a Lua
// function directly; and Callback<R(A...)>::From wraps one explicitly (the typed wrappers that
// delegate convertors are made of).
//
// The function holds a registry reference to the Lua function (released with the last copy of
// the std::function) and calls it on the domain's main thread through lua_pcall with the traceback
// handler. A Lua error in the call raises ScriptError; a result that does not fit R raises
// ScriptError too (never a Lua error: the caller is plain C++), and so does an argument that cannot
// be pushed (a class this domain has not bound). Calling a callback after its
// domain has closed raises std::logic_error. Main thread only.
//
// Passing a C++ std::function to Lua gives a Lua function that calls it; nil reads as an empty
// std::function.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/script/Function.h"
#include "engine/script/Ref.h"
#include "engine/script/ScriptError.h"
#include "engine/script/Stack.h"

namespace engine::script {

namespace detail {

// Calls the function in `fn` with `args` on the main thread; leaves `nresults` results on the
// stack above the returned base (the caller pops to base). Raises ScriptError on a Lua error.
int BeginCall(const Ref& fn);
void EndCall(lua_State* L, int base, int nargs, int nresults);

// Pushing a number, a boolean or an enum can raise nothing once the stack has room.
template <class T>
inline constexpr bool kPlainPush = std::is_arithmetic_v<Bare<T>> || std::is_enum_v<Bare<T>>;

template <class F>
int PushThunk(lua_State* L) {
    F& push = *static_cast<F*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    push(L);
    return lua_gettop(L);
}

// Leaves the error at the top as a ScriptError after restoring the stack to `base`.
[[noreturn]] void ThrowPushError(lua_State* L, int base);

// Pushes a call's arguments above `base` + the function. C++ code calling Lua is outside any
// protected call, where a Lua error raised while pushing (a type this domain has not bound, memory
// running out) would end the process: anything but plain numbers is pushed inside a protected
// call, and such an error leaves as a ScriptError, like an error of the call itself.
template <class... A>
void PushArguments(lua_State* L, int base, A&&... args) {
    if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + LUA_MINSTACK)) {
        lua_settop(L, base);
        throw ScriptError("no Lua stack left for the arguments of a callback", "");
    }
    if constexpr ((kPlainPush<A> && ...)) {
        (script::Push(L, std::forward<A>(args)), ...);
    } else {
        auto push = [&](lua_State* S) { (script::Push(S, std::forward<A>(args)), ...); };
        lua_pushcfunction(L, &PushThunk<decltype(push)>);
        lua_pushlightuserdata(L, &push);
        if (lua_pcall(L, 1, static_cast<int>(sizeof...(A)), 0) != LUA_OK) ThrowPushError(L, base);
    }
}

template <class R>
R ReadResult(lua_State* L, int index) {
    using B = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_same_v<B, Value> || std::is_same_v<B, Ref>) {
        return Stack<B>::Get(L, index);
    } else {
        if (!Stack<B>::Is(L, index)) {
            throw ScriptError(
                std::string("callback result is a ") + luaL_typename(L, index) + ", not the expected type",
                "");
        }
        return Stack<B>::Get(L, index);
    }
}

}  // namespace detail

template <class Sig>
struct Callback;

template <class R, class... A>
struct Callback<R(A...)> {
    // Wraps the Lua function referenced by `fn`; an invalid Ref gives an empty function.
    static std::function<R(A...)> From(Ref fn) {
        if (!fn.Valid()) return {};
        auto holder = std::make_shared<const Ref>(std::move(fn));
        return [holder](A... args) -> R {
            if (!holder->Valid()) throw std::logic_error("callback called after its script domain closed");
            lua_State* L = holder->MainThread();
            const int base = detail::BeginCall(*holder);
            detail::PushArguments(L, base, std::forward<A>(args)...);
            constexpr int nresults = std::is_void_v<R> ? 0 : 1;
            detail::EndCall(L, base, static_cast<int>(sizeof...(A)), nresults);
            if constexpr (std::is_void_v<R>) {
                lua_settop(L, base);
            } else {
                struct Restore {
                    lua_State* L;
                    int base;
                    ~Restore() { lua_settop(L, base); }
                } restore{L, base};
                return detail::ReadResult<R>(L, -1);
            }
        };
    }
};

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    static int Push(lua_State* L, std::function<R(A...)> f) {
        if (!f) {
            lua_pushnil(L);
        } else {
            detail::PushCallable(L, std::move(f));
        }
        return 1;
    }
    static std::function<R(A...)> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        luaL_checktype(L, i, LUA_TFUNCTION);
        return Callback<R(A...)>::From(Ref(L, i));
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_isfunction(L, i); }
};

}  // namespace engine::script
