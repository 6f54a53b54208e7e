#pragma once
// Coroutine: a Lua coroutine driven from C++, the piece a task runtime builds on.
//
//     Coroutine co(domain, functionRef);        // a new thread running that function
//     co.Push(arg);                              // arguments of the first resume (or resume values)
//     if (co.Resume() == Coroutine::Status::Suspended) { ...the function yielded... }
//     co.Result<int>(0);                         // values it yielded or returned
//
// A bound C++ function yields the calling coroutine by returning Yield{n} (or by calling
// lua_yield itself in a raw C function); the next Resume continues after that call with the
// pushed resume values as its results. Resume raises ScriptError (message, file:line, traceback of
// the coroutine) when the body raises; the coroutine is then dead. A coroutine that is dropped
// while suspended is closed (its pending to-be-closed variables run) and released; nothing leaks.
// Main thread only; the thread is anchored in the registry for the life of the object. Never
// destroy a Coroutine from inside its own body (defer it until Resume has returned).
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/script/Lua.h"
#include "engine/script/Ref.h"
#include "engine/script/ScriptError.h"
#include "engine/script/Stack.h"

namespace engine::script {

class Coroutine {
public:
    enum class Status { NotStarted, Suspended, Finished, Failed };

    Coroutine(lua_State* L, const Ref& function);
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Values passed by the next Resume (clears the results of the previous one first).
    template <class T>
    Coroutine& Push(T&& value) {
        PrepareArguments();
        script::Push(thread, std::forward<T>(value));
        ++pending;
        return *this;
    }
    Status Resume();
    Status GetStatus() const { return status; }
    bool Done() const { return status == Status::Finished || status == Status::Failed; }

    // Values yielded or returned by the last Resume.
    int ResultCount() const { return results; }
    template <class T>
    T Result(int i = 0) const {
        using B = std::remove_cv_t<std::remove_reference_t<T>>;
        const int index = lua_gettop(thread) - results + 1 + i;
        if constexpr (!std::is_same_v<B, Value> && !std::is_same_v<B, Ref>) {
            if (i >= results || !Stack<B>::Is(thread, index)) {
                throw ScriptError("coroutine result is missing or of another type", "");
            }
        }
        return Stack<B>::Get(thread, index);
    }

    lua_State* Thread() const { return thread; }
    // The Coroutine object driving `thread` (for a binding that yields and must later resume the
    // coroutine it runs in), or nullptr when C++ does not drive that thread.
    static Coroutine* Of(lua_State* thread);

private:
    void PrepareArguments();

    lua_State* thread = nullptr;
    Ref anchor;
    Status status = Status::NotStarted;
    int pending = 0;
    int results = 0;
};

}  // namespace engine::script
