#pragma once
// Hot-fix asynchronous code as tasks of the shell's task runtime, both ways.
//
// Lua awaits any bound task:      local obj = Orn.Await(Orn.AssetbundleMgr.I:LoadPrefab("UI/Main"))
// Lua starts an async function:   local task = Orn.Async(function(a) ... return x end, 1)
// Lua runs one as a root:         Orn.RunAsync(function() ... end)
// C++ awaits a Lua function:      Ref x = co_await LuaTasks::Start(domain, fn);
//
// A Lua asynchronous function runs in its own coroutine, and the coroutine is the state machine of
// a CTask<Ref>: the task runtime's MoveNext resumes it. Orn.Await(task) starts the task if needed;
// a finished task continues at once with its result, otherwise the coroutine yields and the
// awaited task's completion steps the Lua task again. An error in the Lua body (a ScriptError with
// file:line and traceback) stops the task's tree like any task's error; an error in an awaited
// task stops the tree with the Lua task in it, which is never resumed and whose coroutine is
// closed when its holder is recycled. Orn.Await outside an Orn.Async body is a Lua error.
//
// Bound task types: CTask<> is "Orn.CTask", CTask<Ref> "Orn.CTaskObject"; other result types are
// bound with BindTask<T>(domain, name). Each has IsCompleted(), Stop() and Id(). A task is run as a
// root with Orn.CTaskExtension.Run(task); as everywhere in the task runtime, a task made outside
// any running task has no manager until it is a root, so a CTask<T> with a result made there
// cannot be run that way (it raises "Routine is not associated with a manager!"): use Orn.RunAsync.
// Main thread only.
#include <span>
#include <string_view>

#include "engine/script/Domain.h"
#include "engine/script/Ref.h"
#include "shell/tasks/CTask.h"

namespace Orn {

class LuaTasks {
public:
    // Orn.Await, Orn.Async, Orn.CTaskExtension.Run and the two basic task classes.
    static void Register(engine::script::Domain& domain);

    // The Lua function `function` as a task, not started; `args` are passed to its first run.
    static Tasks::CTask<engine::script::Ref> Start(engine::script::Domain& domain,
                                                   const engine::script::Ref& function,
                                                   std::span<const engine::script::Ref> args = {});
    // The same without a result, so that it can be run as a root directly.
    static Tasks::CTask<> StartVoid(engine::script::Domain& domain, const engine::script::Ref& function,
                                    std::span<const engine::script::Ref> args = {});

    // Binds CTask<T> under `name` and makes it awaitable from Lua; the result is pushed with the
    // binding layer's conversion of T.
    template <class T>
    static void BindTask(engine::script::Domain& domain, std::string_view name);

    struct AwaitOps {
        // Starts the task if needed; whether it has finished.
        bool (*StartAndIsCompleted)(void* task);
        bool (*IsDead)(void* task);
        void (*OnCompleted)(void* task, Tasks::Internal::Continuation continuation);
        // Pushes the result (nothing for CTask<>); returns how many values it pushed.
        int (*PushResult)(lua_State* L, void* task);
        Tasks::CTask<> (*AsRoot)(void* task);
    };

private:
    static void AddAwaitable(const engine::script::TypeTag& tag, const AwaitOps& ops);

    template <class T>
    static Tasks::CTask<> AwaitAndDrop(Tasks::CTask<T> task) {
        co_await task;
    }
};

template <class T>
void LuaTasks::BindTask(engine::script::Domain& domain, std::string_view name) {
    using Task = Tasks::CTask<T>;
    domain.Class<Task>(name)
        .template Method<&Task::IsCompleted>("IsCompleted")
        .template Method<&Task::Stop>("Stop")
        .template Method<&Task::Id>("Id");
    static const AwaitOps ops{
        [](void* p) { return static_cast<Task*>(p)->GetAwaiter().IsCompleted(); },
        [](void* p) { return static_cast<Task*>(p)->IsDead(); },
        [](void* p, Tasks::Internal::Continuation c) { static_cast<Task*>(p)->OnCompleted(c); },
        [](lua_State* L, void* p) -> int {
            if constexpr (std::is_void_v<T>) {
                (void)L, (void)p;
                return 0;
            } else {
                return engine::script::Push(L, static_cast<Task*>(p)->GetResult());
            }
        },
        [](void* p) -> Tasks::CTask<> {
            if constexpr (std::is_void_v<T>) {
                return *static_cast<Task*>(p);
            } else {
                return AwaitAndDrop<T>(*static_cast<Task*>(p));
            }
        },
    };
    AddAwaitable(engine::script::TagOf<Task>(), ops);
}

}  // namespace Orn
