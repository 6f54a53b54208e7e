#pragma once
// Stack balance of bindings. A binding that returns n results must leave exactly its entry top
// plus n values on the stack: anything else means it pushed a stray value or popped an argument it
// did not own, which corrupts the caller's frame later in ways that are hard to trace back.
// Checked builds (ORN_ASSERTS: Debug and sanitizer builds) check every templated binding and every
// raw C function registered through the binder; release builds check nothing and pay nothing.
#include <exception>

#include "engine/core/Assert.h"
#include "engine/script/Lua.h"

namespace engine::script {

// Called on a failed check; the default writes the binding's name and both counts to stderr and
// aborts (a programmer error). Replaceable for tests; not thread-safe to change while calling.
using StackImbalanceHandler = void (*)(const char* binding, int expected, int actual);
void SetStackImbalanceHandler(StackImbalanceHandler handler);

namespace detail {
void ReportStackImbalance(const char* binding, int expected, int actual);

// Returns `results` unchanged after checking the balance (checked builds only).
inline int CheckedReturn([[maybe_unused]] lua_State* L, [[maybe_unused]] int entryTop, int results,
                         [[maybe_unused]] const char* binding) {
#if ORN_ASSERTS
    if (results >= 0 && lua_gettop(L) != entryTop + results) {
        ReportStackImbalance(binding, entryTop + results, lua_gettop(L));
    }
#endif
    return results;
}
}  // namespace detail

// Scoped check for C++ code that drives the Lua API itself: the stack must be `delta` higher at
// the end of the scope than at its start (not checked while an exception unwinds the scope).
class StackGuard {
public:
    explicit StackGuard([[maybe_unused]] lua_State* L, [[maybe_unused]] int delta = 0,
                        [[maybe_unused]] const char* what = "stack guard")
#if ORN_ASSERTS
        : L(L),
          top(lua_gettop(L)),
          delta(delta),
          what(what),
          exceptions(std::uncaught_exceptions())
#endif
    {
    }
    ~StackGuard() {
#if ORN_ASSERTS
        if (std::uncaught_exceptions() == exceptions && lua_gettop(L) != top + delta) {
            detail::ReportStackImbalance(what, top + delta, lua_gettop(L));
        }
#endif
    }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
#if ORN_ASSERTS
    lua_State* L;
    int top;
    int delta;
    const char* what;
    int exceptions;
#endif
};

}  // namespace engine::script
