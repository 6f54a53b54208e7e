#include "engine/script/ScriptError.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "engine/script/Stack.h"
#include "engine/script/StackCheck.h"
#include "engine/script/detail/Core.h"
#include "engine/script/detail/Watchdog.h"

namespace engine::script {

namespace {

constexpr std::string_view kTracebackMarker = "\nstack traceback:";

// "chunk:123: text" -> "chunk:123"; the chunk part may itself contain ':' ([string "a:b"]).
std::string LocationOf(std::string_view message) {
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != ':') continue;
        std::size_t j = i + 1;
        while (j < message.size() && std::isdigit(static_cast<unsigned char>(message[j]))) ++j;
        if (j > i + 1 && j < message.size() && message[j] == ':') return std::string(message.substr(0, j));
    }
    return {};
}

StackImbalanceHandler imbalanceHandler = nullptr;

}  // namespace

ScriptError::ScriptError(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message(std::move(message)),
      traceback(std::move(traceback)) {
    location = LocationOf(this->message);
}

void SetStackImbalanceHandler(StackImbalanceHandler handler) {
    imbalanceHandler = handler;
}

namespace detail {

void ReportStackImbalance(const char* binding, int expected, int actual) {
    if (imbalanceHandler) {
        imbalanceHandler(binding, expected, actual);
        return;
    }
    std::fprintf(stderr, "Lua stack imbalance in %s: expected top %d, found %d\n", binding, expected, actual);
    std::abort();
}

int TracebackHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            message = lua_tostring(L, -1);
        } else {
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

ScriptError ErrorFromStack(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    if (!s) return ScriptError(std::string("(error object is a ") + luaL_typename(L, index) + " value)", "");
    std::string_view text(s, n);
    const auto at = text.find(kTracebackMarker);
    if (at == std::string_view::npos) return ScriptError(std::string(text), "");
    return ScriptError(std::string(text.substr(0, at)), std::string(text.substr(at + 1)));
}

ScriptError ErrorFromThread(lua_State* thread) {
    std::string message;
    if (const char* s = lua_tostring(thread, -1)) {
        message = s;
    } else {
        message = std::string("(error object is a ") + luaL_typename(thread, -1) + " value)";
    }
    luaL_traceback(thread, thread, nullptr, 0);
    std::string traceback = lua_tostring(thread, -1);
    lua_pop(thread, 1);
    return ScriptError(std::move(message), std::move(traceback));
}

void ThrowCallError(const StateCore& core, ScriptError error) {
    if (!core.expired) throw std::move(error);
    // The error that left the call may be a later one (a failing __tostring while the stack
    // unwound, a handler's own error): the budget is still what stopped the call.
    std::string message = error.Message();
    if (message.find(kOverBudget) == std::string::npos)
        message = OverBudgetMessage(core) + " (" + message + ")";
    throw ScriptTimeoutError(std::move(message), error.Traceback());
}

void RaiseException(lua_State* L, const char* what) {
    luaL_error(L, "%s", what);
    std::abort();  // not reached: luaL_error raises
}

bool IsLuaUnwind() {
    // The C++ build of Lua throws a pointer to its private struct lua_longjmp; the type cannot be
    // named in a handler, but its mangled name can be compared.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type && std::strcmp(type->name(), "P11lua_longjmp") == 0;
}

void RaiseNoOverload(lua_State* L, int first) {
    // The name the caller used, as Lua's own argument errors give it.
    lua_Debug ar;
    const bool named = lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name;
    std::string text =
        named ? std::string("no overload of '") + ar.name + "' accepts (" : "no overload accepts (";
    for (int i = first; i <= lua_gettop(L); ++i) {
        if (i > first) text += ", ";
        const BoxHeader* box = HeaderAt(L, i);
        text += box ? box->tag->name : luaL_typename(L, i);
    }
    text += ")";
    luaL_error(L, "%s", text.c_str());
    std::abort();  // not reached: luaL_error raises
}

}  // namespace detail

}  // namespace engine::script
