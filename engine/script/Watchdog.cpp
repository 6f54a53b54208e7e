#include "engine/script/detail/Watchdog.h"

#include <time.h>

#include "engine/script/Lua.h"

namespace engine::script::detail {

namespace {

int Mask(const StateCore& core) {
    return LUA_MASKCOUNT | (core.lineHook ? LUA_MASKLINE : 0);
}

void Hook(lua_State* L, lua_Debug* ar) {
    StateCore& core = CoreOf(L);
    if (ar->event == LUA_HOOKLINE) {
        if (core.lineHook) core.lineHook(L, ar);
        return;
    }
    if (!core.expired && lua_gethookcount(L) != kWatchCount) {
        // Left at every instruction by a call that ran over; this is a new call.
        lua_sethook(L, &Hook, Mask(core), kWatchCount);
    }
    if (core.deadlineNs == 0) return;
    const std::int64_t now = WatchClockNs();
    if (core.deadlineNs == kWatchArmed) {
        core.deadlineNs = now + core.budgetNs;
        return;
    }
    if (!core.expired && now < core.deadlineNs) return;
    core.expired = true;
    lua_sethook(L, &Hook, Mask(core), 1);
    // Level 0 inside a hook is the running Lua function: the error names its line.
    luaL_where(L, 0);
    lua_pushfstring(L, "%shot-fix call stopped: it ran over its time budget of %d ms", lua_tostring(L, -1),
                    static_cast<int>(core.budgetNs / 1'000'000));
    lua_error(L);
}

}  // namespace

std::int64_t WatchClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void InstallWatchHook(lua_State* L) {
    lua_sethook(L, &Hook, Mask(CoreOf(L)), kWatchCount);
}

void SetLineHook(StateCore& core, void (*hook)(lua_State*, lua_Debug*), lua_State* const* threads, int n) {
    core.lineHook = hook;
    for (int i = 0; i < n; ++i) lua_sethook(threads[i], &Hook, Mask(core), kWatchCount);
}

}  // namespace engine::script::detail
