#pragma once
// The watchdog: hot-fix code comes from a server, so a call into it must not freeze the game.
//
// Every call from C++ into Lua (Invocation, callbacks and adaptors through BeginCall/EndCall,
// Coroutine::Resume, the domain's own protected calls) holds a WatchScope. The outermost scope
// gives the call a new serial number on the domain's StateCore, a few plain stores and no clock;
// while the call is within its budget nothing else happens, and Lua runs with no hook at all (any
// count hook makes Lua 5.4 trace every instruction, which doubles the cost of pure Lua code).
//
// One timer thread per process looks at every watched domain every eighth of its budget and
// notes when it first saw each call open. A call it has seen open for longer than the budget is
// over (so a call is stopped between one and one and a quarter budgets after it began, never
// sooner): the timer marks the call and signals the thread that runs it; the signal handler, on
// that thread, sets a count hook of one instruction on the Lua thread that is running. Lua allows
// lua_sethook from an asynchronous signal handler (its own interpreter stops code on Ctrl-C that
// way); calling it from the timer thread would race with the interpreter's call-frame list.
// The hook then raises a Lua error ("... over its time budget ...") at the running instruction,
// so the traceback shows where the code was. The hook stays on every
// instruction of that thread until the outermost scope closes, so code that catches the error
// with pcall and goes on is stopped again at its next instruction. A hook that finds the call
// over (a late signal) removes itself. The C++ side of the call sees ScriptTimeoutError.
//
// Lua code switches threads through coroutine.resume and coroutine.wrap; the domain installs
// versions of both that keep StateCore::running current (SwitchTo), so the hook lands on the
// coroutine that loops, not on the thread that resumed it.
//
// Time the debugger holds the program paused does not count (PauseBudget/ResumeBudget).
// Never call lua_sethook on a domain's thread directly: SetLineHook installs the debugger's line
// hook beside the watchdog's.
//
// Under ThreadSanitizer, signals wait for the thread's next library call, so a loop that makes
// none is not stopped there.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/script/detail/Core.h"

namespace engine::script::detail {

// Monotonic nanoseconds from the coarse clock (a few ms resolution, no system call).
std::int64_t WatchClockNs();
// Starts or stops watching the domain of `core` after its budget changed (0: not watched).
// Called with the budget already stored; the domain's destructor passes 0.
void UpdateWatch(StateCore& core);
// Sets or clears the debugger's line hook on `threads`, keeping a pending watchdog hook.
void SetLineHook(StateCore& core, void (*hook)(lua_State*, lua_Debug*), lua_State* const* threads, int n);
// The debugger holds the program from now on; its time does not count until ResumeBudget.
inline void PauseBudget(StateCore& core) {
    core.pausedSinceNs.store(WatchClockNs(), std::memory_order_relaxed);
}
// The program runs again: the time since PauseBudget is added to what the budget leaves out.
inline void ResumeBudget(StateCore& core) {
    const std::int64_t held = WatchClockNs() - core.pausedSinceNs.load(std::memory_order_relaxed);
    core.excludedNs.store(core.excludedNs.load(std::memory_order_relaxed) + held, std::memory_order_relaxed);
    core.pausedSinceNs.store(0, std::memory_order_relaxed);
}

// The timer found the open call over its budget.
inline bool StopRequested(const StateCore& core) {
    const std::uint64_t serial = core.callSerial.load(std::memory_order_relaxed);
    return (serial & 1) != 0 && core.stopSerial.load(std::memory_order_acquire) == serial;
}
// The error text of a call stopped by the budget (ScriptError finds its calls by it).
inline constexpr std::string_view kOverBudget = "hot-fix call stopped: it ran over its time budget of ";
std::string OverBudgetMessage(const StateCore& core);

// Sets the watchdog's one-instruction hook on `L` (a thread of `core`'s domain, running now).
void ArmWatchHook(StateCore& core, lua_State* L);
struct ThreadWatch;
// This thread's slots for the signal handler, once it has run a watched call (else nullptr). A
// plain pointer, so that every call can compare it without a thread-local wrapper.
extern thread_local constinit ThreadWatch* tCurrentWatch;
// The calling thread runs `core`'s calls from now on.
void AdoptWatch(StateCore& core);

// The outermost call's bookkeeping: a few plain loads and stores.
inline void OpenWatch(StateCore& core) {
    if (core.ownerWatch == nullptr || core.ownerWatch != tCurrentWatch) [[unlikely]]
        AdoptWatch(core);
    // Odd while the call is open; the timer reads the owner only after seeing this.
    core.callSerial.store(core.callSerial.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
inline void CloseWatch(StateCore& core) {
    const std::uint64_t serial = core.callSerial.load(std::memory_order_relaxed);
    if (serial & 1) core.callSerial.store(serial + 1, std::memory_order_release);
    core.expired = false;
}
// `L` is the thread Lua code now runs on in this domain; if the running call is already over its
// budget, the hook goes onto `L` too (the signal found the previous one).
inline void SwitchTo(StateCore& core, lua_State* L) {
    core.running.store(L, std::memory_order_relaxed);
    if (StopRequested(core)) [[unlikely]]
        ArmWatchHook(core, L);
}

class WatchScope {
public:
    WatchScope(StateCore& c, lua_State* L) : core(c), previous(c.running.load(std::memory_order_relaxed)) {
        if (core.watchDepth++ == 0 && core.budgetNs.load(std::memory_order_relaxed) > 0) OpenWatch(core);
        SwitchTo(core, L);
    }
    ~WatchScope() {
        core.running.store(previous, std::memory_order_relaxed);
        if (--core.watchDepth == 0) CloseWatch(core);
    }
    WatchScope(const WatchScope&) = delete;
    WatchScope& operator=(const WatchScope&) = delete;

private:
    StateCore& core;
    lua_State* previous;
};

}  // namespace engine::script::detail
