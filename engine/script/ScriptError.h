#pragma once
// ScriptError: a Lua error that reached C++. It carries the message as Lua raised it (normally
// prefixed by "file:line:"), the location on its own, and the interpreter's traceback at the
// moment of the error. what() is the message, a line feed and the traceback.
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/script/Lua.h"

namespace engine::script {

class ScriptError : public std::runtime_error {
public:
    ScriptError(std::string message, std::string traceback);

    // The error value's text, e.g. "OrnHot/Main.lua:12: attempt to index a nil value".
    const std::string& Message() const { return message; }
    // "file:line" of the error when the message starts with one, else empty.
    const std::string& Location() const { return location; }
    // "stack traceback:\n\t..." as luaL_traceback writes it; empty when none was taken.
    const std::string& Traceback() const { return traceback; }

private:
    std::string message;
    std::string location;
    std::string traceback;
};

// A call into Lua stopped by the watchdog: it ran over the domain's time budget. Message() names
// the budget; Traceback() shows where the code was when it was stopped.
class ScriptTimeoutError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

namespace detail {
// Message handler for lua_pcall: turns the error value into "<message>\n<traceback>" with the
// traceback of the erroring thread. Kept in the registry by the domain.
int TracebackHandler(lua_State* L);
// Builds a ScriptError from what TracebackHandler left at `index` (or from a raw error value).
ScriptError ErrorFromStack(lua_State* L, int index);
// Builds a ScriptError for a failed coroutine: the message at the top of `thread`, the traceback
// of `thread`'s stack as it stood when the error was raised.
ScriptError ErrorFromThread(lua_State* thread);
struct StateCore;
// Throws `error`, as a ScriptTimeoutError when the watchdog stopped the call that failed.
[[noreturn]] void ThrowCallError(const StateCore& core, ScriptError error);
// Raises the message of a C++ exception as a Lua error at the calling Lua function's line.
[[noreturn]] void RaiseException(lua_State* L, const char* what);
}  // namespace detail

}  // namespace engine::script
