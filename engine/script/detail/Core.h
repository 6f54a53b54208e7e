#pragma once
// What every part of the host needs to reach from any lua_State of a domain (its main thread or a
// coroutine): the domain's main thread, the liveness token that handles check before touching a
// closed state, and the registry slot of the traceback handler. The pointer lives in the state's
// extra space, which Lua copies into every new thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/script/Lua.h"

namespace engine::script {
class Domain;
}

namespace engine::script::detail {

class ObjectClasses;

struct StateCore {
    lua_State* main = nullptr;
    Domain* domain = nullptr;
    // Expires when the domain closes its state; handles hold a weak reference.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int tracebackRef = LUA_NOREF;
    // The thread that Invocation contexts run on: only they use it, so when none is open its
    // stack is empty but for the traceback handler in slot 1, and a top-level call needs to push
    // nothing but the function and its arguments.
    lua_State* invokeThread = nullptr;
    int invokeDepth = 0;
    // Set by an attached debugger: `wake` turns true when commands wait for the main thread, and
    // the domain runs `service` before its next call (one relaxed load per call otherwise).
    std::atomic<bool>* debuggerWake = nullptr;
    void (*debuggerService)(void*) = nullptr;
    void* debuggerData = nullptr;
    // The engine classes bound in this domain (owned by the domain).
    class ObjectClasses* objectClasses = nullptr;

    // The watchdog (see Watchdog.h). `watchDepth` counts open calls from C++ into Lua; the
    // outermost one makes `callSerial` odd until it closes. The timer thread reads what is atomic
    // here; `running`, `callSerial` and `stopSerial` are also read by the signal handler.
    std::atomic<std::int64_t> budgetNs{0};
    std::atomic<std::int64_t> excludedNs{0};     // all debugger pauses so far
    std::atomic<std::int64_t> pausedSinceNs{0};  // 0 unless the debugger holds the program
    std::atomic<std::uint64_t> callSerial{0};
    std::atomic<lua_State*> running{nullptr};
    // The callSerial the timer found over its budget: while it is the open call's, the signal
    // handler and every switch of thread arm the hook on `running`.
    std::atomic<std::uint64_t> stopSerial{0};
    int watchDepth = 0;
    // The hook raised the budget error in the open call (ThrowCallError reports a timeout).
    bool expired = false;
    // Where the timer sends its signal: the thread that opened the domain's last outermost call.
    struct ThreadWatch* ownerWatch = nullptr;
    unsigned long ownerThread = 0;
    // The debugger's line hook, called from the watchdog's hook (a thread has one hook only).
    void (*lineHook)(lua_State*, lua_Debug*) = nullptr;

    // The memory budget: bytes the interpreter holds, and the most it may hold while Lua code
    // runs (0: no limit). `inner` is the allocator underneath, nullptr for realloc/free.
    std::size_t memoryUsed = 0;
    std::size_t memoryLimit = 0;
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
};

// The domain's lua_Alloc; `ud` is its StateCore (memoryUsed, memoryLimit, inner).
void* BudgetAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

inline StateCore& CoreOf(lua_State* L) {
    return **static_cast<StateCore**>(lua_getextraspace(L));
}

}  // namespace engine::script::detail
