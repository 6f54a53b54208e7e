#pragma once
// Turning C++ callables into Lua C functions: the edge where every binding meets the interpreter.
//
// A bound callable reads its arguments with Stack<T>::Get (member functions take `self` as the
// first Lua argument), pushes its result, and returns. At this edge every C++ exception derived
// from std::exception becomes a Lua error carrying its message at the calling Lua line; Lua's own
// errors (and coroutine yields) pass through untouched. Debug builds check the stack balance.
//
// Two forms:
//   Thunk<&Fn>          compile-time function or member pointer: no upvalue, the fastest call;
//   PushCallable(L, f)  any callable (lambda, std::function), stored in a userdata upvalue.
// A parameter of type lua_State* receives the calling thread and takes no Lua argument, so a
// binding can reach the interpreter (push extra results, yield) while keeping typed arguments.
// A callable returning Yield suspends the calling coroutine with that many values from the top.
#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/script/ScriptError.h"
#include "engine/script/Stack.h"
#include "engine/script/StackCheck.h"

namespace engine::script {

// Returned by a binding that yields the running coroutine; `results` values are taken from the
// top of the stack (push them through the injected lua_State* first).
struct Yield {
    int results = 0;
};

namespace detail {

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
inline constexpr bool kInjected = std::is_same_v<Bare<T>, lua_State*>;

// Signature traits of functions, member functions and callables.
// A callable object: the signature of its operator(), called without a self argument.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Self = void;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Self = C;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Self = const C;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

// Lua stack index of each parameter, skipping injected lua_State* parameters.
template <class... A>
constexpr std::array<int, sizeof...(A) + 1> ArgumentIndices(int first) {
    std::array<int, sizeof...(A) + 1> out{};
    int next = first;
    int i = 0;
    ((out[i++] = kInjected<A> ? 0 : next, next += kInjected<A> ? 0 : 1), ...);
    out[sizeof...(A)] = next;  // one past the last Lua argument
    return out;
}

template <class T>
decltype(auto) GetArgument(lua_State* L, int index) {
    if constexpr (kInjected<T>) {
        return L;
    } else {
        return Stack<Bare<T>>::Get(L, index);
    }
}

template <class T>
bool ArgumentIs(lua_State* L, int index) {
    if constexpr (kInjected<T>) {
        return true;
    } else {
        return Stack<Bare<T>>::Is(L, index);
    }
}

template <class... A>
constexpr int LuaArity() {
    return (0 + ... + (kInjected<A> ? 0 : 1));
}

template <class R>
int PushResult(lua_State* L, R&& r) {
    if constexpr (std::is_same_v<Bare<R>, Yield>) {
        return -1 - r.results;  // decoded by Finish
    } else {
        return Push(L, std::forward<R>(r));
    }
}

// Calls `f` with the arguments read from the stack (starting at `first`) and pushes its result.
// Returns the number of results, or -1-n for a yield of n values.
template <class R, class... A, class F, std::size_t... I>
int CallWithArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, F&& f, std::tuple<A...>*,
                 std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto indices = ArgumentIndices<A...>(0);
    if constexpr (std::is_void_v<R>) {
        std::invoke(std::forward<F>(f), GetArgument<A>(L, indices[I] + first)...);
        return 0;
    } else {
        return PushResult<R>(L, std::invoke(std::forward<F>(f), GetArgument<A>(L, indices[I] + first)...));
    }
}

template <class Args>
struct ArgsMatch;
template <class... A>
struct ArgsMatch<std::tuple<A...>> {
    static constexpr int kArity = LuaArity<A...>();
    // Whether the Lua arguments from `first` fit these parameters in count and type.
    // Missing trailing arguments read as none, which only optional parameters accept.
    static bool Check(lua_State* L, int first) {
        if (lua_gettop(L) - first + 1 > kArity) return false;
        return Check(L, first, std::index_sequence_for<A...>{});
    }
    template <std::size_t... I>
    static bool Check([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
        [[maybe_unused]] constexpr auto indices = ArgumentIndices<A...>(0);
        return (true && ... && ArgumentIs<A>(L, indices[I] + first));
    }
};

// Invokes a callable of signature traits S with self (when S is a member) at index 1.
template <class S, class F>
int CallBound(lua_State* L, F&& f) {
    using Args = typename S::Args;
    constexpr std::size_t n = std::tuple_size_v<Args>;
    if constexpr (S::kMember) {
        using Self = typename S::Self;
        Self& self = Stack<std::remove_cv_t<Self>>::Get(L, 1);
        auto call = [&](auto&&... a) -> decltype(auto) {
            return std::invoke(f, self, std::forward<decltype(a)>(a)...);
        };
        return CallWithArgs<typename S::Result>(L, 2, call, static_cast<Args*>(nullptr),
                                                std::make_index_sequence<n>{});
    } else {
        return CallWithArgs<typename S::Result>(L, 1, std::forward<F>(f), static_cast<Args*>(nullptr),
                                                std::make_index_sequence<n>{});
    }
}

// Completes a binding: yields, or checks the stack balance and returns the result count. The
// yield (a Lua throw in this build) is raised here, outside any C++ handler.
inline int Finish(lua_State* L, int entryTop, int results, const char* name) {
    if (results < 0) return lua_yield(L, -1 - results);
    return CheckedReturn(L, entryTop, results, name);
}

// Inside a catch(...): whether the exception in flight is the interpreter's own unwinding.
bool IsLuaUnwind();

// The exception edge. `body` runs the binding; a std::exception leaves as a Lua error.
template <class Body>
int Guarded(lua_State* L, const char* name, Body&& body) {
    const int top = lua_gettop(L);
    int results = 0;
    const char* message = nullptr;
    std::string text;
    try {
        results = body();
    } catch (const ScriptError& e) {
        // A Lua error that crossed C++ (a callback) re-enters Lua as its message: the outer
        // handler adds the full traceback again.
        text = e.Message();
        message = text.c_str();
    } catch (const std::exception& e) {
        text = e.what();
        message = text.c_str();
    } catch (...) {
        // Lua's own errors and yields unwind as C++ exceptions in this build: let them pass.
        if (IsLuaUnwind()) throw;
        message = "unknown C++ exception";
    }
    if (message) RaiseException(L, message);
    return Finish(L, top, results, name);
}

template <auto Fn>
int Thunk(lua_State* L) {
    using S = Signature<decltype(Fn)>;
    return Guarded(L, "function", [L] { return CallBound<S>(L, Fn); });
}

inline constexpr int kNoMatch = -0x7fffffff;
[[noreturn]] void RaiseNoOverload(lua_State* L, int first);

template <auto Fn>
bool Matches(lua_State* L) {
    using S = Signature<decltype(Fn)>;
    if constexpr (S::kMember) {
        return Stack<std::remove_cv_t<typename S::Self>>::Is(L, 1) &&
               ArgsMatch<typename S::Args>::Check(L, 2);
    } else {
        return ArgsMatch<typename S::Args>::Check(L, 1);
    }
}

// Overloads by argument count and type: the first candidate whose parameters all accept the Lua
// arguments is called. A Lua integer fits integral and floating parameters, a Lua float only
// floating ones, and numbers never fit text: list an int overload before a float one.
template <auto... Fns>
int OverloadThunk(lua_State* L) {
    return Guarded(L, "overload", [L] {
        int r = kNoMatch;
        ((r == kNoMatch && Matches<Fns>(L) ? (r = CallBound<Signature<decltype(Fns)>>(L, Fns), true) : false),
         ...);
        if (r == kNoMatch) RaiseNoOverload(L, 1);
        return r;
    });
}

// Callable kept in a userdata upvalue (aligned by Lua for any object).
template <class F>
int CallableThunk(lua_State* L) {
    F& f = *static_cast<F*>(lua_touserdata(L, lua_upvalueindex(1)));
    return Guarded(L, "callable", [&] { return CallBound<Signature<F>>(L, f); });
}

// Keeps `f` alive for the life of the closure: non-trivial callables get a __gc.
template <class F>
void PushCallable(lua_State* L, F f) {
    static_assert(alignof(F) <= kUserdataAlign, "over-aligned callables cannot live in a Lua userdata");
    void* mem = lua_newuserdatauv(L, sizeof(F), 0);
    new (mem) F(std::move(f));
    if constexpr (!std::is_trivially_destructible_v<F>) {
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, [](lua_State* S) -> int {
            static_cast<F*>(lua_touserdata(S, 1))->~F();
            return 0;
        });
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
    lua_pushcclosure(L, &CallableThunk<F>, 1);
}

}  // namespace detail

// Pushes a Lua function that calls `fn` (a function pointer, member function pointer or any
// callable object).
template <class F>
void PushFunction(lua_State* L, F&& fn) {
    using D = std::decay_t<F>;
    if constexpr (std::is_function_v<std::remove_pointer_t<D>> && std::is_pointer_v<D>) {
        detail::PushCallable(L, D(fn));
    } else {
        detail::PushCallable(L, std::forward<F>(fn));
    }
}

// A raw C function; debug builds wrap it in a stack-balance check.
void PushRawFunction(lua_State* L, lua_CFunction fn, const char* name = "raw function");

template <auto Fn>
void PushFunction(lua_State* L) {
    lua_pushcfunction(L, &detail::Thunk<Fn>);
}

}  // namespace engine::script
