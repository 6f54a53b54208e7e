#pragma once
// The shell's logger: turns a list of values into one line and hands it to the engine log.
// Ordinary and warning lines obey the switch `isShowLog`; errors and system lines are always
// written. When the switch is off the silenced operations return before any text is built.
//
// Text conversion of a value: absent values (nullptr, a null pointer or smart pointer, an empty
// optional) give "null"; bool gives "True" or "False"; numbers their shortest decimal form; texts
// themselves; a type with a `ToString()` member its result; otherwise the {fmt} formatter or the
// stream output operator of the type. A conversion that throws lets the error pass to the caller.
//
// No state besides the switch; callable from any thread the engine log accepts (the shell uses the
// main thread only). The switch is a plain bool without locking.
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "engine/core/Log.h"

struct lua_State;
namespace engine::script {
class Domain;
}

namespace Orn {

// One value of a list that has already been turned into text (the script host's form);
// nullopt is an absent value.
using LogValue = std::optional<std::string>;

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsSmartPointer : std::false_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
void Append(std::string& out, const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t>) {
        out += "null";
    } else if constexpr (std::is_same_v<V, bool>) {
        out += value ? "True" : "False";
    } else if constexpr (std::is_same_v<V, char>) {
        out += value;
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        if (value)
            out += value;
        else
            out += "null";
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        out += std::string_view(value);
    } else if constexpr (std::is_arithmetic_v<V>) {
        out += fmt::format("{}", value);
    } else if constexpr (IsOptional<V>::value || IsSmartPointer<V>::value || std::is_pointer_v<V>) {
        if (value)
            Append(out, *value);
        else
            out += "null";
    } else if constexpr (requires { std::string(value.ToString()); }) {
        out += value.ToString();
    } else if constexpr (std::is_base_of_v<std::exception, V>) {
        out += value.what();
    } else if constexpr (fmt::is_formattable<V>::value) {
        out += fmt::format("{}", value);
    } else if constexpr (requires(std::ostream & os) { os << value; }) {
        std::ostringstream os;
        os << value;
        out += os.str();
    } else if constexpr (std::is_enum_v<V>) {
        out += fmt::format("{}", static_cast<std::underlying_type_t<V>>(value));
    } else {
        static_assert(kAlwaysFalse<V>, "CLog: this type has no text conversion");
    }
}

}  // namespace detail

class CLog {
public:
    // The log switch; initially on. The script host sets it when it decides the debug mode.
    static inline bool isShowLog = true;

    static bool IsDebug() { return isShowLog; }
    static void SetIsShowLog(bool isShow) { isShowLog = isShow; }

    // sTitle, then every value's text ("null" for an absent one), separated by ", ". No values
    // give just the title.
    static std::string ObjectsToString(std::span<const LogValue> logs, std::string_view sTitle = {});
    // The same joining for values of any kind, without a title (the logger never passes one).
    template <class... Args>
    static std::string Join(const Args&... values) {
        std::string text;
        bool first = true;
        const auto add = [&](const auto& value) {
            if (!first) text += ", ";
            first = false;
            detail::Append(text, value);
        };
        (add(values), ...);
        (void)add;  // unused when there are no values
        return text;
    }

    template <class... Args>
    static void Log(const Args&... msg) {
        if (!isShowLog) return;
        engine::Log::Info(Join(msg...));
    }
    template <class... Args>
    static void Warning(const Args&... msg) {
        if (!isShowLog) return;
        engine::Log::Warning(Join(msg...));
    }
    template <class... Args>
    static void Error(const Args&... msg) {
        engine::Log::Error(Join(msg...));
    }
    // Written whatever the switch says, framed in an orange rich-text colour tag.
    template <class... Args>
    static void Sys(const Args&... msg) {
        engine::Log::Info(Frame(Join(msg...)));
    }

    // The same four for values already turned into text.
    static void LogList(std::span<const LogValue> msg);
    static void WarningList(std::span<const LogValue> msg);
    static void ErrorList(std::span<const LogValue> msg);
    static void SysList(std::span<const LogValue> msg);

    // Called from compiled code these write the text unchanged, only while the switch is on.
    static void LogStackTrace(std::string_view msg);
    static void ErrorStackTrace(std::string_view msg);

    // What the interpreter's redirections of LogStackTrace and ErrorStackTrace write for hot-fix
    // callers: "<msg>\n<callStack>" at info or error level, whatever the switch says.
    static void LogWithCallStack(std::string_view msg, std::string_view callStack);
    static void ErrorWithCallStack(std::string_view msg, std::string_view callStack);

    // Serves hot-fix calls of LogStackTrace and ErrorStackTrace with DLogStackTrace and
    // DErrorStackTrace (registered in that order; the first redirection of a method wins, so
    // these stay in force over any later binding of the same methods). Defined with the script
    // host, which is the only caller; link orn_shell_script to use it.
    static void RegisterInterpreterRedirection(engine::script::Domain& appdomain);
    // The redirection handlers: take the message (its text form), append the interpreter's current
    // call stack and write "{0}\n{1}" whatever the switch says. Lua C functions.
    static int DLogStackTrace(lua_State* L);
    static int DErrorStackTrace(lua_State* L);

private:
    static std::string Frame(std::string_view text);
};

}  // namespace Orn
