// The logger's interpreter redirections: hot-fix calls of CLog.LogStackTrace and ErrorStackTrace
// are answered with the message and the interpreter's own call stack.
#include <exception>
#include <string>

#include "engine/script/Domain.h"
#include "shell/app/CLog.h"
#include "shell/script/ScriptNames.h"

namespace Orn {
namespace {

template <void (*Write)(std::string_view, std::string_view)>
int WithCallStack(lua_State* L) {
    // The message takes the text form of any value, as the logger's own conversion does.
    std::size_t length = 0;
    const char* text = luaL_tolstring(L, 1, &length);
    std::string message(text, length);
    lua_pop(L, 1);  // the text form; the argument itself is released by the interpreter on return
    bool failed = false;
    try {
        Write(message, engine::script::Domain::CallStack(L, 1));
    } catch (const std::exception& error) {
        message = error.what();
        failed = true;
    }
    // Raised outside the handler: a C++ exception turns into a Lua error with its message.
    if (failed) return luaL_error(L, "%s", message.c_str());
    return 0;
}

}  // namespace

int CLog::DLogStackTrace(lua_State* L) {
    return WithCallStack<&CLog::LogWithCallStack>(L);
}
int CLog::DErrorStackTrace(lua_State* L) {
    return WithCallStack<&CLog::ErrorWithCallStack>(L);
}

void CLog::RegisterInterpreterRedirection(engine::script::Domain& appdomain) {
    appdomain.Redirect(ScriptNames::Qualified(ScriptNames::kCLog, "LogStackTrace"), &CLog::DLogStackTrace);
    appdomain.Redirect(ScriptNames::Qualified(ScriptNames::kCLog, "ErrorStackTrace"),
                       &CLog::DErrorStackTrace);
}

}  // namespace Orn
