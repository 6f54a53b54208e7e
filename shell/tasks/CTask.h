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
// The CTask value itself is a reference to the pooled routine: copying it is copying a pointer.
// Like any routine reference it is only meaningful while the routine keeps the id it had; Id()
// tells which incarnation it is.
//
// Inside a task body `co_await` also accepts an engine asynchronous operation
// (std::shared_ptr to an engine::AsyncOperation or a subclass), a bundle-loader operation
// (std::shared_ptr to anything with IsDone()), an engine::CustomWait and a pooled resumer
// (IResumer<T>*); nothing else may be awaited there. Include "shell/tasks/Tasks.h" to have all
// of them (and the waits) at hand.
#include <concepts>
#include <coroutine>
#include <memory>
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

// A holder for any state-machine object with MoveNext() (the interpreter's adaptor, hand-written
// state objects).
template <class TStateMachine>
class RoutineBase::StateMachineRef final : public RoutineBase::IStateMachineRef {
public:
    TStateMachine value{};

    void MoveNext() override { value.MoveNext(); }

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
    void Start(TStateMachine& machine) {
        auto* holder = stateMachinePool.Get<StateMachineRef<TStateMachine>>();
        holder->value = machine;
        AttachStateMachine(holder);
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

    // Combinator support: the result of the first finished child, then a step in any case.
    void StepAny() {
        for (RoutineBase* child : this->GetChildren()) {
            if (child->IsCompleted()) {
                SetResult(static_cast<TaskRoutine<T>*>(child)->GetResult());
                break;
            }
        }
        this->Step();
    }
    static void StepAnyThunk(void* routine) { static_cast<TaskRoutine*>(routine)->StepAny(); }

protected:
    void Reset() override {
        result = T{};
        RoutineBase::Reset();
    }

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

    // Makes the task a root of `manager` with the given stop handler.
    void SetManager(RoutineManager* newManager, StopHandler handler) {
        SetParent(nullptr);
        manager = newManager;
        onStop = std::move(handler);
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
    for (RoutineBase* child : p->GetChildren()) results.push_back(static_cast<TaskRoutine<U>*>(child)->GetResult());
    p->SetResult(std::move(results));
    p->Step();
}

// Awaiter shortcuts of task bodies (defined in Waits.h).
CTask<> AwaitOperation(std::shared_ptr<engine::AsyncOperation> operation);
template <class Operation>
CTask<> AwaitLoadOperation(std::shared_ptr<Operation> operation);

// A bundle-loader operation: polled through IsDone(), not an engine operation with an event.
template <class Operation>
concept PolledOperation = !std::is_base_of_v<engine::AsyncOperation, Operation> && requires(Operation& op) {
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
    explicit CTask(Routine* routine) : routine(routine) {}

    // Builder creation: a pooled task, not started, under the routine being stepped.
    static CTask Create() { return CTask(RoutineBase::Get<Routine>(false)); }

    Routine* Get() const { return routine; }
    RoutineBase* Base() const { return routine; }
    explicit operator bool() const { return routine != nullptr; }
    bool operator==(const CTask& other) const = default;

    std::uint64_t Id() const { return routine->Id(); }
    bool IsDead() const { return routine->IsDead(); }
    bool IsCompleted() const { return routine->IsCompleted(); }
    void Start() const { routine->Start(); }
    void Stop() const { routine->Stop(); }

    // Awaiting: start the task if needed and return it.
    CTask GetAwaiter() const {
        routine->Start();
        return *this;
    }
    decltype(auto) GetResult() const { return routine->GetResult(); }
    template <class... A>
    void SetResult(A&&... value) const {
        routine->SetResult(std::forward<A>(value)...);
    }
    void SetException(std::exception_ptr error) const { routine->SetException(error); }

    // The awaiter protocol.
    bool await_ready() const {
        routine->Start();
        return routine->IsCompleted();
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> awaiting) const {
        // Starting the task can end the whole tree (an error in its first step); a dead task never
        // finishes, and the awaiting routine is being torn down.
        if (routine->IsDead()) return;
        RoutineBase* self = awaiting.promise().GetRoutine();
        routine->OnCompleted(Internal::Continuation{&StepAwaiting, self, self->Id()});
    }
    T await_resume() const {
        if constexpr (!std::is_void_v<T>) return routine->GetResult();
    }

private:
    static void StepAwaiting(void* awaitingRoutine) { static_cast<RoutineBase*>(awaitingRoutine)->Step(); }

    Routine* routine = nullptr;
};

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

    template <class U>
    CTask<U> await_transform(CTask<U> task) const {
        return task;
    }
    template <class Operation>
        requires std::is_base_of_v<engine::AsyncOperation, Operation>
    CTask<> await_transform(std::shared_ptr<Operation> operation) const {
        return AwaitOperation(std::move(operation));
    }
    template <PolledOperation Operation>
    CTask<> await_transform(std::shared_ptr<Operation> operation) const {
        return AwaitLoadOperation(std::move(operation));
    }
    template <class W>
        requires std::is_base_of_v<engine::CustomWait, W>
    CTask<> await_transform(W& wait) const {
        return AwaitCustomWait(wait);
    }
    template <class U>
    CTask<U> await_transform(IResumer<U>* resumer) const {
        return AwaitResumer(resumer);
    }

protected:
    template <class T>
    TaskRoutine<T>* Attach(std::coroutine_handle<> frame) {
        auto* task = RoutineBase::Get<TaskRoutine<T>>(false);
        task->Start(frame);
        routine = task;
        return task;
    }

    RoutineBase* routine = nullptr;
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    CTask<T> get_return_object() {
        return CTask<T>(Attach<T>(std::coroutine_handle<TaskPromise>::from_promise(*this)));
    }
    template <class V>
    void return_value(V&& value) {
        static_cast<TaskRoutine<T>*>(routine)->SetResult(T(std::forward<V>(value)));
    }
    void unhandled_exception() noexcept { static_cast<TaskRoutine<T>*>(routine)->SetException(std::current_exception()); }
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    CTask<> get_return_object() {
        return CTask<>(Attach<void>(std::coroutine_handle<TaskPromise>::from_promise(*this)));
    }
    void return_void() { static_cast<TaskRoutine<void>*>(routine)->SetResult(); }
    void unhandled_exception() noexcept {
        static_cast<TaskRoutine<void>*>(routine)->SetException(std::current_exception());
    }
};

}  // namespace Internal
}  // namespace Orn::Tasks
