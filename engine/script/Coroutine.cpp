#include "engine/script/Coroutine.h"

#include "engine/script/detail/Core.h"
#include "engine/script/detail/Watchdog.h"

namespace engine::script {

namespace {
// Registry table: thread -> light userdata of its Coroutine. Weak keys would not help (the anchor
// keeps the thread), so entries leave with their Coroutine.
char kDriven;

void PushDrivenTable(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kDriven) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kDriven);
    }
}
}  // namespace

Coroutine::Coroutine(lua_State* L, const Ref& function) {
    lua_State* main = detail::CoreOf(L).main;
    thread = lua_newthread(main);
    anchor = Ref::Pop(main);
    function.Push(thread);
    PushDrivenTable(main);
    lua_pushlightuserdata(main, this);
    lua_rawsetp(main, -2, thread);
    lua_pop(main, 1);
}

Coroutine* Coroutine::Of(lua_State* thread) {
    PushDrivenTable(thread);
    lua_rawgetp(thread, -1, thread);
    auto* co = static_cast<Coroutine*>(lua_touserdata(thread, -1));
    lua_pop(thread, 2);
    return co;
}

Coroutine::~Coroutine() {
    if (anchor.Valid()) {
        lua_State* main = anchor.MainThread();
        PushDrivenTable(main);
        lua_pushnil(main);
        lua_rawsetp(main, -2, thread);
        lua_pop(main, 1);
    }
    // A suspended body still has frames; closing runs its pending to-be-closed variables and lets
    // the collector take the thread once the anchor goes.
    if (anchor.Valid() && status == Status::Suspended) lua_resetthread(thread);
}

void Coroutine::PrepareArguments() {
    // The values of the previous resume must leave the stack before new ones go on.
    if (results > 0) {
        lua_pop(thread, results);
        results = 0;
    }
}

Coroutine::Status Coroutine::Resume() {
    if (Done()) throw std::logic_error("resume of a finished coroutine");
    if (pending == 0) PrepareArguments();
    int nresults = 0;
    detail::StateCore& core = detail::CoreOf(thread);
    detail::WatchScope watch(core, thread);
    const int rc = lua_resume(thread, core.main, pending, &nresults);
    pending = 0;
    if (rc == LUA_YIELD) {
        status = Status::Suspended;
    } else if (rc == LUA_OK) {
        status = Status::Finished;
    } else {
        status = Status::Failed;
        ScriptError error = detail::ErrorFromThread(thread);
        lua_resetthread(thread);
        results = 0;
        detail::ThrowCallError(core, std::move(error));
    }
    results = nresults;
    return status;
}

}  // namespace engine::script
