#include "engine/script/detail/Watchdog.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/script/Lua.h"

namespace engine::script::detail {

// The domains whose calls the signal handler may stop on this thread. Only this thread fills
// and empties its slots (a domain that moves to another thread leaves its old slot there), and
// the handler runs on this thread, so a slot holds a live domain or nothing.
struct ThreadWatch {
    static constexpr int kSlots = 64;
    std::atomic<StateCore*> cores[kSlots]{};
    // A domain may outlive the thread that last ran it: it must forget this thread then.
    ~ThreadWatch();
};

namespace {

// Constant-initialised, so the signal handler never runs a thread-local constructor.
thread_local constinit ThreadWatch tWatch;

// A real-time signal, which no library of this process is expected to use; SIGRTMAX itself is
// taken by valgrind.
int WatchSignal() {
    return SIGRTMIN + 4;
}

void Hook(lua_State* L, lua_Debug* ar) {
    StateCore& core = CoreOf(L);
    if (ar->event == LUA_HOOKLINE) {
        if (core.lineHook) core.lineHook(L, ar);
        return;
    }
    if (!StopRequested(core)) {
        // Armed for a call that has ended (a late signal, or a thread the previous call switched
        // away from): Lua goes back to running without a count hook.
        if (core.lineHook) {
            lua_sethook(L, &Hook, LUA_MASKLINE, 0);
        } else {
            lua_sethook(L, nullptr, 0, 0);
        }
        return;
    }
    // The hook stays armed at every instruction, so a pcall that catches this cannot go on.
    core.expired = true;
    // Level 0 inside a hook is the running Lua function: the error names its line.
    luaL_where(L, 0);
    const std::string message = OverBudgetMessage(core);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    lua_error(L);
}

void OnWatchSignal(int) {
    const int saved = errno;
    for (std::atomic<StateCore*>& slot : tWatch.cores) {
        StateCore* core = slot.load(std::memory_order_relaxed);
        if (!core || !StopRequested(*core)) continue;
        if (lua_State* L = core->running.load(std::memory_order_relaxed)) ArmWatchHook(*core, L);
    }
    errno = saved;
}

// One thread for the process: it wakes a few times per budget while any domain is watched and
// signals the thread of a call that has run past its budget.
class WatchTimer {
public:
    // Never destroyed: domains may outlive static destruction order, and a timer blocked on its
    // condition variable costs nothing at exit.
    static WatchTimer& Get() {
        static WatchTimer* timer = new WatchTimer;
        return *timer;
    }

    void Watch(StateCore& core) {
        std::lock_guard lock(mutex);
        if (std::find_if(cores.begin(), cores.end(), [&](const Watched& w) { return w.core == &core; }) !=
            cores.end())
            return;
        cores.push_back(Watched{&core});
        if (!thread.joinable()) Start();
        changed.notify_one();
    }

    void Unwatch(StateCore& core) {
        std::lock_guard lock(mutex);
        std::erase_if(cores, [&](const Watched& w) { return w.core == &core; });
        ReleaseSlot(core);
    }

    // The thread of `watch` ends: its domains have no thread to signal until their next call.
    void Forget(ThreadWatch& watch) {
        std::lock_guard lock(mutex);
        for (std::atomic<StateCore*>& slot : watch.cores) {
            if (StateCore* core = slot.exchange(nullptr, std::memory_order_relaxed)) {
                core->ownerWatch = nullptr;
                core->ownerThread = 0;
            }
        }
    }

    // The calling thread runs `core`'s calls from now on.
    void Adopt(StateCore& core) {
        std::lock_guard lock(mutex);
        ReleaseSlot(core);
        for (std::atomic<StateCore*>& slot : tWatch.cores) {
            if (slot.load(std::memory_order_relaxed)) continue;
            slot.store(&core, std::memory_order_relaxed);
            core.ownerWatch = &tWatch;
            tCurrentWatch = &tWatch;
            core.ownerThread = static_cast<unsigned long>(pthread_self());
            return;
        }
        static std::once_flag warned;
        std::call_once(warned, [] {
            engine::Log::Warning("script watchdog: more than " + std::to_string(ThreadWatch::kSlots) +
                                 " domains on one thread; calls of the others are not stopped when "
                                 "they run over their time budget");
        });
    }

private:
    WatchTimer() = default;

    // With the mutex held.
    void ReleaseSlot(StateCore& core) {
        if (!core.ownerWatch) return;
        for (std::atomic<StateCore*>& slot : core.ownerWatch->cores) {
            StateCore* expected = &core;
            slot.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
        }
        core.ownerWatch = nullptr;
        core.ownerThread = 0;
    }

    void Start() {
        struct sigaction action {};
        action.sa_handler = &OnWatchSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(WatchSignal(), &action, nullptr);
        // The timer itself never takes the signal.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        thread = std::thread([this] { Run(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (cores.empty()) {
                changed.wait(lock);
                continue;
            }
            const std::int64_t now = WatchClockNs();
            std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
            for (Watched& w : cores) {
                StateCore& core = *w.core;
                const std::int64_t budget = core.budgetNs.load(std::memory_order_relaxed);
                if (budget <= 0) continue;
                shortest = std::min(shortest, budget);
                const std::uint64_t serial = core.callSerial.load(std::memory_order_acquire);
                const std::int64_t excluded = core.excludedNs.load(std::memory_order_relaxed);
                if ((serial & 1) == 0 || serial != w.serial) {
                    // Closed, or a call opened since the last look: its time starts now.
                    w.serial = serial;
                    w.seenAtNs = now;
                    w.excludedAtSeenNs = excluded;
                    continue;
                }
                if (core.pausedSinceNs.load(std::memory_order_relaxed) != 0) continue;
                if (now - w.seenAtNs - (excluded - w.excludedAtSeenNs) < budget || !core.ownerWatch) continue;
                core.stopSerial.store(serial, std::memory_order_release);
                // Again at every tick while the call stays over: a thread that was switching
                // coroutines when the last signal came may have missed it.
                pthread_kill(static_cast<pthread_t>(core.ownerThread), WatchSignal());
            }
            // A call opens at most one tick before the timer sees it, and is stopped at the first
            // tick past its budget from there: within a quarter of the budget after it ran out.
            const std::int64_t period = std::clamp<std::int64_t>(shortest / 8, 2'000'000, 250'000'000);
            changed.wait_for(lock, std::chrono::nanoseconds(period));
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    struct Watched {
        StateCore* core;
        std::uint64_t serial = 0;  // of the call last seen open
        std::int64_t seenAtNs = 0;
        std::int64_t excludedAtSeenNs = 0;
    };
    std::vector<Watched> cores;
    std::thread thread;
};

}  // namespace

thread_local constinit ThreadWatch* tCurrentWatch = nullptr;

ThreadWatch::~ThreadWatch() {
    tCurrentWatch = nullptr;
    WatchTimer::Get().Forget(*this);
}

std::int64_t WatchClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string OverBudgetMessage(const StateCore& core) {
    return std::string(kOverBudget) +
           std::to_string(core.budgetNs.load(std::memory_order_relaxed) / 1'000'000) + " ms";
}

void ArmWatchHook(StateCore& core, lua_State* L) {
    lua_sethook(L, &Hook, LUA_MASKCOUNT | (core.lineHook ? LUA_MASKLINE : 0), 1);
}

void UpdateWatch(StateCore& core) {
    if (core.budgetNs.load(std::memory_order_relaxed) > 0) {
        WatchTimer::Get().Watch(core);
    } else {
        WatchTimer::Get().Unwatch(core);
    }
}

void AdoptWatch(StateCore& core) {
    WatchTimer::Get().Adopt(core);
}

void SetLineHook(StateCore& core, void (*hook)(lua_State*, lua_Debug*), lua_State* const* threads, int n) {
    core.lineHook = hook;
    for (int i = 0; i < n; ++i) {
        const bool armed = (lua_gethookmask(threads[i]) & LUA_MASKCOUNT) != 0;
        const int mask = (hook ? LUA_MASKLINE : 0) | (armed ? LUA_MASKCOUNT : 0);
        if (mask) {
            lua_sethook(threads[i], &Hook, mask, armed ? 1 : 0);
        } else {
            lua_sethook(threads[i], nullptr, 0, 0);
        }
    }
}

}  // namespace engine::script::detail
