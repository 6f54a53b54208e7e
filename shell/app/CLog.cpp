/*
 * Implements the logger's operations for values that are already text. The list forms join their
 * values into one line with ObjectsToString, while the stack-trace and call-stack forms take a
 * finished message and do no joining.
 */
#include "shell/app/CLog.h"

namespace Orn {

std::string CLog::ObjectsToString(std::span<const LogValue> logs, std::string_view sTitle) {
    std::string text(sTitle);
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // The separator goes only between values, so the title touches the first one: title "A: "
        // with "x" and an absent value gives "A: x, null".
        if (i > 0) text += ", ";
        text += logs[i] ? std::string_view(*logs[i]) : std::string_view("null");
    }
    return text;
}

std::string CLog::Frame(std::string_view text) {
    std::string framed = "<color=#FF8000>[SYS:]";
    framed += text;
    framed += "</color>";
    return framed;
}

void CLog::LogList(std::span<const LogValue> msg) {
    if (!isShowLog) return;
    engine::Log::Info(ObjectsToString(msg));
}

void CLog::WarningList(std::span<const LogValue> msg) {
    if (!isShowLog) return;
    engine::Log::Warning(ObjectsToString(msg));
}

void CLog::ErrorList(std::span<const LogValue> msg) {
    engine::Log::Error(ObjectsToString(msg));
}

void CLog::SysList(std::span<const LogValue> msg) {
    engine::Log::Info(Frame(ObjectsToString(msg)));
}

void CLog::LogStackTrace(std::string_view msg) {
    if (!isShowLog) return;
    engine::Log::Info(msg);
}

// Unlike ErrorList, this error obeys the switch.
void CLog::ErrorStackTrace(std::string_view msg) {
    if (!isShowLog) return;
    engine::Log::Error(msg);
}

void CLog::LogWithCallStack(std::string_view msg, std::string_view callStack) {
    engine::Log::Info(fmt::format("{0}\n{1}", msg, callStack));
}

void CLog::ErrorWithCallStack(std::string_view msg, std::string_view callStack) {
    engine::Log::Error(fmt::format("{0}\n{1}", msg, callStack));
}

}  // namespace Orn
