#include "shell/script/LuaTasks.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/script/Coroutine.h"
#include "engine/script/StackCheck.h"
#include "shell/tasks/CTaskExtension.h"
#include "shell/tasks/CTaskMgr.h"

namespace Orn {
namespace {

using engine::script::Ref;

// Marks the yields of Orn.Await, so that a coroutine yielding anything else is an error rather
// than a silent stall.
const char kAwaitToken = 0;

// The threads of running Lua tasks. Orn.Await may only suspend one of these: a coroutine the hot-fix
// code made itself (coroutine.wrap inside an Orn.Async body) would hand the await marker to its own
// caller instead of to the task runtime, and the task would go on with the marker as a value.
std::unordered_set<const lua_State*>& TaskThreads() {
    static std::unordered_set<const lua_State*> threads;
    return threads;
}

std::unordered_map<const engine::script::TypeTag*, LuaTasks::AwaitOps>& Awaitables() {
    static std::unordered_map<const engine::script::TypeTag*, LuaTasks::AwaitOps> table;
    return table;
}

// The awaitable behind a Lua value, or null.
const LuaTasks::AwaitOps* OpsAt(lua_State* L, int index, void** object) {
    engine::script::detail::BoxHeader* header = engine::script::detail::HeaderAt(L, index);
    if (!header || !header->object) return nullptr;
    const auto it = Awaitables().find(header->tag);
    if (it == Awaitables().end()) return nullptr;
    *object = header->object;
    return &it->second;
}

// "chunk:line" of the innermost Lua function of a suspended coroutine that has line information.
std::string SuspendedAt(lua_State* thread) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(thread, level, &ar); ++level) {
        if (!lua_getinfo(thread, "Sl", &ar) || ar.currentline <= 0) continue;
        return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
    }
    return "?";
}

// The error of a task tree as the Lua code waiting in Orn.Await reports it: the line of the await
// first (what a reader looks for), then the failure, then both call stacks.
std::exception_ptr AwaitedFailure(std::exception_ptr error, lua_State* thread) {
    std::string message, innerTraceback;
    try {
        std::rethrow_exception(error);
    } catch (const engine::script::ScriptError& e) {
        message = e.Message();
        innerTraceback = e.Traceback();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "an unknown error";
    }
    luaL_traceback(thread, thread, nullptr, 0);
    std::string traceback = lua_tostring(thread, -1);
    lua_pop(thread, 1);
    if (!innerTraceback.empty()) traceback = innerTraceback + "\nawaited from:\n" + traceback;
    return std::make_exception_ptr(engine::script::ScriptError(
        SuspendedAt(thread) + ": Orn.Await failed: " + message, std::move(traceback)));
}

// The state machine of a Lua task: the coroutine and what it awaits. The holder of the task
// runtime keeps it by value, so it is a shared pointer that the holder's reset releases; the
// coroutine closes with the last reference.
template <class R>
struct LuaCoroutineMachine {
    struct State {
        State(lua_State* L, const Ref& function) : coroutine(L, function) {
            TaskThreads().insert(coroutine.Thread());
        }
        ~State() { TaskThreads().erase(coroutine.Thread()); }
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        engine::script::Coroutine coroutine;
        std::vector<Ref> firstArguments;
        Tasks::CTask<R> builder;
        Ref awaited;
        void* awaitedObject = nullptr;
        const LuaTasks::AwaitOps* awaitedOps = nullptr;
    };
    std::shared_ptr<State> state;

    // Only a coroutine suspended in Orn.Await has a line to add; a body that raised carries its own.
    std::exception_ptr AnnotateAwaitedError(std::exception_ptr error) const {
        if (!state || !state->awaitedOps) return error;
        return AwaitedFailure(std::move(error), state->coroutine.Thread());
    }

    // Resumes the coroutine; loops instead of recursing while awaited tasks are already done.
    void MoveNext() {
        const std::shared_ptr<State> s = state;  // the tree may be torn down while this runs
        if (!s) return;
        engine::script::Coroutine& co = s->coroutine;
        for (;;) {
            if (s->awaitedOps) {
                lua_State* main = co.Thread();
                const int pushed = s->awaitedOps->PushResult(main, s->awaitedObject);
                std::vector<Ref> results;
                for (int i = 0; i < pushed; ++i) results.push_back(Ref::Pop(main));
                for (auto it = results.rbegin(); it != results.rend(); ++it) co.Push(*it);
                s->awaited.Reset();
                s->awaitedOps = nullptr;
                s->awaitedObject = nullptr;
            } else if (co.GetStatus() == engine::script::Coroutine::Status::NotStarted) {
                for (const Ref& argument : s->firstArguments) co.Push(argument);
                s->firstArguments.clear();
            }
            engine::script::Coroutine::Status status;
            try {
                status = co.Resume();
            } catch (...) {
                s->builder.SetException(std::current_exception());
                return;
            }
            if (status == engine::script::Coroutine::Status::Finished) {
                if constexpr (std::is_void_v<R>) {
                    s->builder.SetResult();
                } else {
                    s->builder.SetResult(co.ResultCount() > 0 ? co.Result<Ref>(0) : Ref());
                }
                return;
            }
            lua_State* thread = co.Thread();
            if (co.ResultCount() != 2 || lua_touserdata(thread, 1) != &kAwaitToken) {
                s->builder.SetException(std::make_exception_ptr(
                    std::runtime_error("A hot-fix task yielded without Orn.Await; it cannot be resumed")));
                return;
            }
            void* object = nullptr;
            const LuaTasks::AwaitOps* ops = OpsAt(thread, 2, &object);
            if (!ops) {
                s->builder.SetException(std::make_exception_ptr(std::runtime_error(
                    std::string("Orn.Await takes a task, not a ") + luaL_typename(thread, 2))));
                return;
            }
            s->awaited = co.Result<Ref>(1);  // keeps the task's box alive while it runs
            s->awaitedObject = object;
            s->awaitedOps = ops;
            const bool completed = ops->StartAndIsCompleted(object);
            // Starting it can end the whole tree (an error in its first step): nothing to resume.
            if (!s->builder.IsCurrent() || s->builder.IsDead()) return;
            if (completed) continue;
            if (ops->IsDead(object)) return;
            struct Awaiter {
                const LuaTasks::AwaitOps* ops;
                void* object;
                void OnCompleted(Tasks::Internal::Continuation continuation) const {
                    ops->OnCompleted(object, continuation);
                }
            } awaiter{ops, object};
            s->builder.AwaitOnCompleted(awaiter, *this);
            return;
        }
    }
};

int Await(lua_State* L) {
    luaL_checkany(L, 1);
    if (!lua_isyieldable(L))
        return luaL_error(L, "Orn.Await must be called inside a hot-fix task (Orn.Async)");
    if (!TaskThreads().contains(L))
        return luaL_error(L,
                          "Orn.Await must be called in the hot-fix task's own coroutine, not in a coroutine "
                          "the task made (coroutine.wrap or coroutine.create)");
    lua_settop(L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kAwaitToken));
    lua_insert(L, 1);
    return lua_yield(L, 2);
}

template <class R>
Tasks::CTask<R> StartLua(engine::script::Domain& domain, const Ref& function, std::span<const Ref> args) {
    using Machine = LuaCoroutineMachine<R>;
    auto state = std::make_shared<typename Machine::State>(domain.State(), function);
    state->firstArguments.assign(args.begin(), args.end());
    Tasks::CTask<R> task = Tasks::CTask<R>::Create();
    state->builder = task;
    task.Start(Machine{std::move(state)});
    return task.Task();
}

}  // namespace

void LuaTasks::AddAwaitable(const engine::script::TypeTag& tag, const AwaitOps& ops) {
    Awaitables()[&tag] = ops;
}

Tasks::CTask<Ref> LuaTasks::Start(engine::script::Domain& domain, const Ref& function,
                                  std::span<const Ref> args) {
    return StartLua<Ref>(domain, function, args);
}

Tasks::CTask<> LuaTasks::StartVoid(engine::script::Domain& domain, const Ref& function,
                                   std::span<const Ref> args) {
    return StartLua<void>(domain, function, args);
}

void LuaTasks::Register(engine::script::Domain& domain) {
    BindTask<void>(domain, "Orn.CTask");
    BindTask<Ref>(domain, "Orn.CTaskObject");
    lua_State* L = domain.State();
    {
        engine::script::StackGuard guard(L, 0, "LuaTasks::Register");
        domain.PushPath("Orn");
        lua_pushcfunction(L, &Await);
        lua_setfield(L, -2, "Await");
        lua_pop(L, 1);
    }
    domain.Api().Describe(
        "Orn", "Await", engine::script::MemberKind::Function, "(task: any task) -> result",
        "Suspends the calling hot-fix task until the task finishes and gives its result; only "
        "in the task's own coroutine (an Orn.Async or Orn.RunAsync body).");
    domain.Function("Orn.Async", [&domain](lua_State* state) -> Tasks::CTask<Ref> {
        luaL_checktype(state, 1, LUA_TFUNCTION);
        std::vector<Ref> args;
        for (int i = 2; i <= lua_gettop(state); ++i) args.emplace_back(state, i);
        return Start(domain, Ref(state, 1), args);
    });
    // A Lua function run as a root at once, without a result (the usual entry of hot-fix async code
    // called from a frame or event callback, where no task is being stepped).
    domain.Function("Orn.RunAsync", [&domain](lua_State* state) {
        luaL_checktype(state, 1, LUA_TFUNCTION);
        std::vector<Ref> args;
        for (int i = 2; i <= lua_gettop(state); ++i) args.emplace_back(state, i);
        Tasks::CTaskExtension::Run(StartVoid(domain, Ref(state, 1), args));
    });
    domain.Function("Orn.CTaskExtension.Run", [](lua_State* state) {
        void* object = nullptr;
        const AwaitOps* ops = OpsAt(state, 1, &object);
        if (!ops)
            throw std::runtime_error(std::string("CTaskExtension.Run takes a task, not a ") +
                                     luaL_typename(state, 1));
        Tasks::CTaskExtension::Run(ops->AsRoot(object));
    });
}

}  // namespace Orn
