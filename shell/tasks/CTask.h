#pragma once
// CTask: the task type of every asynchronous operation of the shell.
//
// `CTask<>` (no result) and `CTask<T>` are one class template whose argument defaults to void.
// A task is a coroutine return type that is at once its own builder and its own awaiter:
//  - calling a coroutine that returns CTask<T> takes a pooled routine (Internal::TaskRoutine<T>,
//    derived from RoutineBase) under the routine being stepped and attaches the coroutine frame as
//    its state machine; none of the body runs;
//  - `co_await task` starts the task if it has not started (raising "Routine is not associated
//    with a manager!" when it has none), continues at once if it has finished, and otherwise
//    suspends until the task's completion steps the awaiting routine;
//  - an error leaving a body stops the whole tree; the awaiting code is never resumed;
//  - when a body resumes, every other child it started and did not await is stopped: start
//    parallel work through WaitForAll/WaitForAny, or run it as a root (CTaskExtension::Run) when
//    it must outlive the step that starts it.
// The CTask value itself is a reference to the pooled routine together with the incarnation it
// names: copying it is copying two words. Once that routine has been recycled the value answers
// as a free routine would (dead, not completed, id 0) whatever reused the object; Start, awaiting,
// the result and the builder operations then raise std::logic_error.
//
// Results are moved out when the awaited expression is a temporary (`co_await Load()`, or
// `co_await std::move(task)`) and copied when it names a task (`co_await task`), so that a task
// awaited twice within the step that sees it finish gives the same value both times. Move-only
// results are awaited as temporaries.
//
// Builder operations for state machines that are not C++ coroutines (hand-written, or an
// interpreter's adaptor): `CTask<T>::Create()`, then `Start(machine)` (the machine, or a pointer to
// it, is copied into a pooled holder and nothing runs), `Task()`, `SetStateMachine` (ignored), and
// in MoveNext `AwaitOnCompleted(awaiter, machine)` / `AwaitUnsafeOnCompleted` to be stepped when
// the awaiter finishes, `SetResult` and `SetException`.
//
// Inside a task body `co_await` also accepts an engine asynchronous operation
// (std::shared_ptr to an engine::AsyncOperation or a subclass), a bundle-loader operation
// (std::shared_ptr to anything with IsDone()), an engine::CustomWait and a pooled resumer
// (IResumer<T>*); nothing else may be awaited there. Include "shell/tasks/Tasks.h" to have all
// of them (and the waits) at hand.
#include <concepts>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "shell/tasks/FrameAllocator.h"
#include "shell/tasks/RoutineBase.h"

namespace Orn::Tasks {

// The holder of a C++ coroutine is its handle; clearing the holder destroys the frame, which runs
// the destructors of the body's locals.
template <>
class RoutineBase::StateMachineRef<std::coroutine_handle<>> final : public RoutineBase::IStateMachineRef {
public:
    std::coroutine_handle<> value;

    void MoveNext() override { value.resume(); }

protected:
    void Clear() override {
        if (value) value.destroy();
        value = nullptr;
    }
};

// A holder for any state-machine object with MoveNext(): a hand-written state object held by
// value, or anything pointer-like to one (an interpreter's adaptor object), which the holder
// keeps until it goes back to the pool.
template <class TStateMachine>
class RoutineBase::StateMachineRef final : public RoutineBase::IStateMachineRef {
public:
    TStateMachine value{};

    void MoveNext() override {
        if constexpr (requires { value.MoveNext(); }) {
            value.MoveNext();
        } else {
            value->MoveNext();
        }
    }
    std::exception_ptr AnnotateAwaitedError(std::exception_ptr error) override {
        if constexpr (requires { value.AnnotateAwaitedError(error); }) {
            return value.AnnotateAwaitedError(std::move(error));
        } else {
            return error;
        }
    }

protected:
    void Clear() override { value = TStateMachine{}; }
};

class RoutineManager;
class CTaskHandle;

namespace Internal {

template <class T>
class TaskPromise;

template <class T>
class TaskRoutineCommon : public RoutineBase {
public:
    // Builder: takes a holder for the state machine and attaches it; runs nothing.
    template <class TStateMachine>
    void Start(TStateMachine&& machine) {
        if (this->stepState) throw std::logic_error("The task already has a state machine");
        auto* holder = stateMachinePool.Get<StateMachineRef<std::decay_t<TStateMachine>>>();
        holder->value = std::forward<TStateMachine>(machine);
        AttachStateMachine(holder);
    }
    // A C++ coroutine: the holder owns the frame, stepping uses the state kept in the frame.
    void StartCoroutine(std::coroutine_handle<> frame, StepState& step) {
        auto* holder = stateMachinePool.Get<StateMachineRef<std::coroutine_handle<>>>();
        holder->value = frame;
        step.coroutine = frame;
        AttachStateMachine(holder, &step);
    }
    using RoutineBase::Start;
    // Builder: the method raised an error; the tree dies and the error goes to the root's handler.
    void SetException(std::exception_ptr error) { OnException(error); }
};

template <class T>
class TaskRoutine : public TaskRoutineCommon<T> {
public:
    void SetResult(T value) {
        result = std::move(value);
        this->SetFinished();
    }
    const T& GetResult() const { return result; }
    // Hands the result over; what stays behind is moved-from.
    T TakeResult() { return std::move(result); }

    // Combinator support: the result of the first finished child, then a step in any case. The
    // step recycles every child, so their results can be moved rather than copied.
    void StepAny() {
        for (RoutineBase* child : this->GetChildren()) {
            if (child->IsCompleted()) {
                SetResult(static_cast<TaskRoutine<T>*>(child)->TakeResult());
                break;
            }
        }
        this->Step();
    }
    static void StepAnyThunk(void* routine) { static_cast<TaskRoutine*>(routine)->StepAny(); }

protected:
    void ClearResult() override { result = T{}; }

private:
    T result{};
};

template <>
class TaskRoutine<void> : public TaskRoutineCommon<void> {
public:
    void SetResult() { SetFinished(); }
    void GetResult() const {}

    // Combinator support: steps once every child has finished.
    void StepAll() {
        if (AllChildrenFinished()) Step();
    }
    static void StepAllThunk(void* routine) { static_cast<TaskRoutine*>(routine)->StepAll(); }

    // Makes the task a root of `manager` with the given stop handler; a root run again leaves its
    // old slot (the manager gives it a new one).
    void SetManager(RoutineManager* newManager, StopHandler handler) {
        SetParent(nullptr);
        ForgetRootSlot();
        manager = newManager;
        SetStopHandler(std::move(handler));
    }
};

// Combinator support for CTask<std::vector<U>>: once every child has finished, the results in
// children order become the result, then a step.
template <class U>
void StepAllResults(void* target) {
    auto* p = static_cast<TaskRoutine<std::vector<U>>*>(target);
    if (!p->AllChildrenFinished()) return;
    std::vector<U> results;
    results.reserve(p->GetChildren().size());
    // The step below recycles every child, so their results are moved rather than copied.
    for (RoutineBase* child : p->GetChildren())
        results.push_back(static_cast<TaskRoutine<U>*>(child)->TakeResult());
    p->SetResult(std::move(results));
    p->Step();
}

// Awaiter shortcuts of task bodies (defined in Waits.h).
CTask<> AwaitOperation(std::shared_ptr<engine::AsyncOperation> operation);
template <class Operation>
CTask<> AwaitLoadOperation(std::shared_ptr<Operation> operation);

// A bundle-loader operation: polled through IsDone(), not an engine operation with an event.
template <class Operation>
concept PolledOperation = !std::is_base_of_v<engine::AsyncOperation, Operation> && requires(Operation & op) {
    { op.IsDone() } -> std::convertible_to<bool>;
};
CTask<> AwaitCustomWait(engine::CustomWait& wait);
template <class T>
CTask<T> AwaitResumer(IResumer<T>* resumer);

}  // namespace Internal

template <class T>
class CTask {
public:
    using promise_type = Internal::TaskPromise<T>;
    using Routine = Internal::TaskRoutine<T>;

    CTask() = default;
    explicit CTask(Routine* routine) : routine(routine), incarnation(routine ? routine->Incarnation() : 0) {}

    // Builder creation: a pooled task, not started, under the routine being stepped.
    static CTask Create() { return CTask(RoutineBase::Get<Routine>(false)); }

    // The pooled object, for identity and for the combinators; it may hold another task by now.
    Routine* Get() const { return routine; }
    RoutineBase* Base() const { return routine; }
    std::uint64_t Incarnation() const { return incarnation; }
    explicit operator bool() const { return routine != nullptr; }
    bool operator==(const CTask& other) const = default;

    // Whether the pooled object still holds the task this value names (finished or stopped
    // tasks stay readable until they are recycled).
    bool IsCurrent() const { return routine && routine->Incarnation() == incarnation; }
    std::uint64_t Id() const { return IsCurrent() ? routine->Id() : 0; }
    bool IsDead() const { return !IsCurrent() || routine->IsDead(); }
    bool IsCompleted() const { return IsCurrent() && routine->IsCompleted(); }
    void Start() const { Checked()->Start(); }
    void Stop() const {
        if (IsCurrent()) routine->Stop();
    }

    // Awaiting: start the task if needed and return it.
    CTask GetAwaiter() const {
        Checked()->Start();
        return *this;
    }
    decltype(auto) GetResult() const { return Checked()->GetResult(); }
    // Moves the result out (a second read sees a moved-from value).
    T TakeResult() const {
        if constexpr (!std::is_void_v<T>) return Checked()->TakeResult();
    }
    // Awaiter side: `continuation` runs once this task finishes (replacing any earlier one).
    void OnCompleted(Internal::Continuation continuation) const { Checked()->OnCompleted(continuation); }

    // ---- builder operations
    template <class TStateMachine>
    void Start(TStateMachine&& machine) const {
        Checked()->Start(std::forward<TStateMachine>(machine));
    }
    CTask Task() const { return *this; }
    template <class TStateMachine>
    void SetStateMachine(TStateMachine&&) const {}
    // Makes the awaiter step this task when it finishes.
    template <class TAwaiter, class TStateMachine>
    void AwaitOnCompleted(TAwaiter& awaiter, TStateMachine&) const {
        Routine* self = Checked();
        awaiter.OnCompleted(Internal::Continuation{&StepThunk, self, self->Id()});
    }
    template <class TAwaiter, class TStateMachine>
    void AwaitUnsafeOnCompleted(TAwaiter& awaiter, TStateMachine& machine) const {
        AwaitOnCompleted(awaiter, machine);
    }
    template <class... A>
    void SetResult(A&&... value) const {
        Checked()->SetResult(std::forward<A>(value)...);
    }
    void SetException(std::exception_ptr error) const { Checked()->SetException(error); }

private:
    static void StepThunk(void* target) { static_cast<RoutineBase*>(target)->Step(); }

    Routine* Checked() const {
        if (!IsCurrent()) throw std::logic_error("Task was already recycled");
        return routine;
    }

    Routine* routine = nullptr;
    std::uint64_t incarnation = 0;
};

namespace Internal {

// What `co_await task` becomes inside a task body. `Move` is set when the awaited expression was a
// temporary, whose result nobody else can read.
template <class T, bool Move>
class TaskAwaiter {
public:
    explicit TaskAwaiter(const CTask<T>& task) : task(task) {}

    bool await_ready() const { return task.GetAwaiter().IsCompleted(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> awaiting) const {
        // Starting the task can end the whole tree (an error in its first step); a dead task never
        // finishes, and the awaiting routine is being torn down.
        if (task.IsDead()) return;
        task.OnCompleted(awaiting.promise().ResumeThis());
    }
    T await_resume() const {
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (Move) {
            return task.TakeResult();
        } else {
            return task.GetResult();
        }
    }

private:
    CTask<T> task;
};

}  // namespace Internal

namespace Internal {

class TaskPromiseBase {
public:
    static void* operator new(std::size_t size) { return FrameAllocator::Allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { FrameAllocator::Free(frame, size); }

    // Calling the coroutine runs none of its body; the frame stays after the body returns and is
    // destroyed when its holder goes back to the pool.
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_always final_suspend() const noexcept { return {}; }

    RoutineBase* GetRoutine() const { return routine; }
    // The continuation that steps this body's routine, as long as it is still the same routine.
    Continuation ResumeThis() const { return Continuation{&StepThunk, routine, incarnation}; }

    template <class U>
    TaskAwaiter<U, false> await_transform(const CTask<U>& task) const {
        return TaskAwaiter<U, false>(task);
    }
    template <class U>
    TaskAwaiter<U, true> await_transform(CTask<U>&& task) const {
        return TaskAwaiter<U, true>(task);
    }
    template <class Operation>
    requires std::is_base_of_v<engine::AsyncOperation, Operation> TaskAwaiter<void, true> await_transform(
        std::shared_ptr<Operation> operation)
    const { return TaskAwaiter<void, true>(AwaitOperation(std::move(operation))); }
    template <PolledOperation Operation>
    TaskAwaiter<void, true> await_transform(std::shared_ptr<Operation> operation) const {
        return TaskAwaiter<void, true>(AwaitLoadOperation(std::move(operation)));
    }
    template <class W>
    requires std::is_base_of_v<engine::CustomWait, W> TaskAwaiter<void, true> await_transform(W& wait)
    const { return TaskAwaiter<void, true>(AwaitCustomWait(wait)); }
    template <class U>
    TaskAwaiter<U, true> await_transform(IResumer<U>* resumer) const {
        return TaskAwaiter<U, true>(AwaitResumer(resumer));
    }

protected:
    template <class T>
    TaskRoutine<T>* Attach(std::coroutine_handle<> frame) {
        auto* task = RoutineBase::Get<TaskRoutine<T>>(false);
        task->StartCoroutine(frame, step);
        routine = task;
        incarnation = task->Incarnation();
        return task;
    }
    // A body can go on after its routine was recycled (it signalled someone whose step stopped and
    // recycled it): its result or error then belongs to nobody, and above all not to whatever task
    // reused the object. A routine that died but was not recycled yet still takes them.
    bool OwnsRoutine() const { return routine->Incarnation() == incarnation; }

    RoutineBase* routine = nullptr;
    std::uint64_t incarnation = 0;
    RoutineBase::StepState step;

private:
    static void StepThunk(void* target) { static_cast<RoutineBase*>(target)->Step(); }
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    CTask<T> get_return_object() {
        return CTask<T>(Attach<T>(std::coroutine_handle<TaskPromise>::from_promise(*this)));
    }
    template <class V>
    void return_value(V&& value) {
        if (OwnsRoutine()) static_cast<TaskRoutine<T>*>(routine)->SetResult(T(std::forward<V>(value)));
    }
    void unhandled_exception() noexcept {
        if (OwnsRoutine()) static_cast<TaskRoutine<T>*>(routine)->SetException(std::current_exception());
    }
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    CTask<> get_return_object() {
        return CTask<>(Attach<void>(std::coroutine_handle<TaskPromise>::from_promise(*this)));
    }
    void return_void() {
        if (OwnsRoutine()) static_cast<TaskRoutine<void>*>(routine)->SetResult();
    }
    void unhandled_exception() noexcept {
        if (OwnsRoutine()) static_cast<TaskRoutine<void>*>(routine)->SetException(std::current_exception());
    }
};

}  // namespace Internal
}  // namespace Orn::Tasks
