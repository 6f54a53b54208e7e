#pragma once
// The watchdog: hot-fix code comes from a server, so a call into it must not freeze the game.
//
// Every call from C++ into Lua (Invocation, callbacks and adaptors through BeginCall/EndCall,
// Coroutine::Resume, the domain's own protected calls) holds a WatchScope. While the outermost
// scope is open, a count hook on every thread of the domain reads a coarse monotonic clock every
// kWatchCount instructions; past the domain's time budget it raises a Lua error ("... over its
// time budget ...") at the running instruction, so the traceback shows where the code was. From
// then on the hook fires on every instruction of that thread until the outermost scope closes, so
// code that catches the error with pcall and goes on is stopped again at its next instruction.
// The C++ side of the call then sees ScriptTimeoutError.
//
// Time the debugger holds the program paused is added to the deadline (ExcludeFromBudget).
// The hook is installed once, on the main thread before any other thread exists; Lua copies a
// thread's hook into the threads it creates, so coroutines carry it too. Never call lua_sethook on
// a domain's thread: SetLineHook installs the debugger's line hook beside the count hook.
#include <cstdint>

#include "engine/script/detail/Core.h"

namespace engine::script::detail {

inline constexpr int kWatchCount = 4096;
inline constexpr std::int64_t kWatchArmed = -1;

// Monotonic nanoseconds from the coarse clock (a few ms resolution, no system call).
std::int64_t WatchClockNs();
// Installs the watchdog's hook on `L` (the domain's main thread, at creation).
void InstallWatchHook(lua_State* L);
// Sets or clears the debugger's line hook on `threads`, keeping the watchdog's count hook.
void SetLineHook(StateCore& core, void (*hook)(lua_State*, lua_Debug*), lua_State* const* threads, int n);
// The debugger held the program for `ns`: the running call's deadline moves by as much.
inline void ExcludeFromBudget(StateCore& core, std::int64_t ns) {
    if (core.deadlineNs > 0) core.deadlineNs += ns;
}

class WatchScope {
public:
    explicit WatchScope(StateCore& c) : core(c) {
        if (core.watchDepth++ == 0 && core.budgetNs > 0) core.deadlineNs = kWatchArmed;
    }
    ~WatchScope() {
        if (--core.watchDepth == 0) {
            core.deadlineNs = 0;
            core.expired = false;
        }
    }
    WatchScope(const WatchScope&) = delete;
    WatchScope& operator=(const WatchScope&) = delete;

private:
    StateCore& core;
};

}  // namespace engine::script::detail
