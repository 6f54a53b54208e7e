#pragma once
// The routine: the unit of asynchronous work of the task runtime.
//
// A routine is a pooled object whose identity is its id, not its address: the id is new every
// time the object is taken from the pool and 0 means dead. Code that keeps a routine beyond the
// current step keeps the (routine, id) pair and acts only while the id still matches; pooled
// objects are never freed while the process runs, so testing a stale pair is always safe.
//
// Routines form trees: one created while another is being stepped becomes its child and works
// under the same manager. Stepping first stops the children (whatever the routine waited on is no
// longer needed), advances the state machine, recycles the children that died and, when the routine
// has finished, runs its single continuation. An error anywhere in a tree stops the whole tree; only
// the root's stop handler hears of it.
//
// Main thread only; nothing here locks.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "shell/tasks/Pool.h"
#include "shell/tasks/detail/ChildList.h"
#include "shell/tasks/detail/RuntimeOperation.h"

namespace engine {
class AsyncOperation;
class CustomWait;
}  // namespace engine

namespace Orn::Tasks {

class RoutineManager;
class RoutineBase;
// `CTask` and `CTask<T>`: one class template whose argument defaults to void, so `CTask<>` is the
// task without a result and `CTask<T>` the task with one (defined in CTask.h).
template <class T = void>
class CTask;
template <class T = void>
class IResumer;

// Marker shared by every resumer; the resumer pool is typed by it.
class IResumerBase : public Internal::Pooled {};

namespace Internal {

template <class T>
class TaskRoutine;
template <class T>
class TaskRoutineCommon;
struct TaskRuntimeAccess;

// Every signal and every task without a result is one of these.
template <>
inline constexpr int kReservedPoolTypeKey<TaskRoutine<void>> = 0;

// A continuation: what to run on which routine, and the incarnation it was meant for. Storing one
// never allocates, and running it after its target was stopped and reused does nothing (an await
// of a task outside the awaiting routine's own tree outlives the awaiting routine's recycling).
struct Continuation {
    void (*invoke)(void* target) = nullptr;
    RoutineBase* target = nullptr;
    std::uint64_t id = 0;

    explicit operator bool() const { return invoke != nullptr; }
    inline void operator()() const;
};

// A stepping-stack entry keeps the id the routine had when its step began: a body that goes on
// after its routine was recycled must not create tasks under whatever reused the object.
struct SteppingEntry {
    RoutineBase* routine;
    std::uint64_t id;
};

// The routines being stepped, innermost last. Plain storage with constant initialisation and no
// destructor, so that it is usable from any static constructor or destructor and costs no guard
// on the hot path.
struct SteppingStack {
    SteppingEntry* entries = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;

    bool empty() const { return size == 0; }
    const SteppingEntry& back() const { return entries[size - 1]; }
    void push_back(SteppingEntry entry) {
        if (size == capacity) [[unlikely]]
            Grow();
        entries[size++] = entry;
    }
    void pop_back() { --size; }
    [[gnu::noinline]] void Grow();
};

}  // namespace Internal

// Aligned to a cache line: the fields a step touches on the routine that continues (id, state, step
// state, children, manager) fill the first line, so that a frame of thousands of waiting tasks
// streams as little memory as possible.
class alignas(64) RoutineBase : public Internal::Pooled {
public:
    enum class State : std::int32_t { NotStarted = 0, Running = 1, Finished = 2 };

    class IStateMachineRef;
    // What stepping needs of a state machine, kept where stepping touches memory anyway: inside a
    // C++ coroutine's frame (so a step of a coroutine touches the routine and the frame only), in
    // the holder for any other machine. A holder is released only when its machine is not on the
    // stack (see Reset), which is what `running` and `releasePending` arrange.
    struct StepState {
        std::coroutine_handle<> coroutine;  // resumed directly; empty for other machines
        IStateMachineRef* holder = nullptr;
        bool running = false;
        bool releasePending = false;
    };

    // Advances an asynchronous method's state machine. Holders are pooled per exact type.
    class IStateMachineRef : public Internal::Pooled {
    public:
        virtual void MoveNext() = 0;
        // The error that ends a tree, as seen by this machine while it waits somewhere below the
        // failure: an interpreter's machine adds where its code was waiting, so that the report
        // names the line of the script that awaited. Off the hot path (failures only).
        virtual std::exception_ptr AnnotateAwaitedError(std::exception_ptr error) { return error; }

    protected:
        // Back to the free condition; a coroutine holder destroys its frame here.
        virtual void Clear() = 0;

    private:
        friend class RoutineBase;
        StepState ownStep;
    };
    template <class TStateMachine>
    class StateMachineRef;

    // Receives the error that ended a tree, or none when the root finished or was stopped.
    using StopHandler = std::function<void(std::exception_ptr)>;

    RoutineBase() = default;
    RoutineBase(const RoutineBase&) = delete;
    RoutineBase& operator=(const RoutineBase&) = delete;

    std::uint64_t Id() const { return id; }
    // The id this object was given when it was last taken from the pool. Unlike Id() it survives
    // the routine's death and only changes when the object is recycled (0 while it is free), so
    // a (routine, incarnation) pair tells whether the object still belongs to the routine it named
    // even after that routine finished or was stopped.
    std::uint64_t Incarnation() const { return incarnation; }
    bool IsDead() const { return id == 0; }
    bool IsCompleted() const { return GetState() == State::Finished; }
    State GetState() const { return static_cast<State>(state); }
    RoutineManager* GetManager() const { return manager; }
    RoutineBase* GetParent() const { return parent; }
    std::span<RoutineBase* const> GetChildren() const { return children; }

    // Starts the routine if it has not started. Raises "Routine is not associated with a manager!"
    // when it has none; a running or finished routine is never started twice.
    void Start() {
        if (!manager) throw std::runtime_error("Routine is not associated with a manager!");
        if (GetState() == State::NotStarted) Step();
    }
    // Advances the routine once; dead routines ignore it. Raises std::logic_error "Routine cannot
    // be stepped from inside its own step!" when its state machine is already running (a body
    // that runs or steps its own task): resuming a running coroutine is never meaningful.
    inline void Step();
    // Whether the routine's state machine is on the stack right now.
    bool IsStepping() const;
    // Kills the routine and its subtree; the stop handler (roots only) hears no error.
    void Stop() {
        // A routine with no children, no handler and no root slot only forgets its id and its
        // continuation: every signal that finishes, and every dead child its parent stops again.
        if (children.empty() && !onStop && rootSlot < 0) {
            id = 0;
            onFinish = {};
            return;
        }
        Stop(nullptr);
    }
    // Sets the single continuation, replacing any earlier one.
    void OnCompleted(Internal::Continuation continuation) { onFinish = continuation; }
    // Whether every child has finished (combinators wait for this). Asked once per finished child,
    // so it resumes where the last answer found an unfinished one: a finished child stays finished
    // while it is listed, and any change to the list other than an addition starts over.
    bool AllChildrenFinished();

    // The routine whose state machine is being advanced right now (innermost); none outside any
    // step, and none when that routine's object was recycled while its body was still running.
    static RoutineBase* Current();
    // Takes a routine of type T from the pool under Current(). `yield` true makes it count as
    // running at once (signal routines). Raises "Routine is dead!" under a dead current routine.
    template <class T>
    static T* Get(bool yield);
    static void Release(RoutineBase* routine);
    static void ClearPools();
    // Three info lines with "live/free" counts of the pools.
    static void Report();

    // ---- Wait primitives and combinators (Waits.h, Waits.cpp). Every one of them must be made
    // while a routine is being stepped: the task it returns takes that routine's manager.

    // An already finished task.
    static CTask<> Continue();
    template <class T>
    static CTask<T> Continue(T result);
    // Finishes in the manager's update of the next frame.
    // Inline (RoutineManager.h): every frame-by-frame loop runs it, and inlined into the awaiting
    // body the awaiter's checks on the fresh task fold away.
    static inline CTask<> WaitForNextFrame();
    // Finishes in the first frame whose start time (scaled, or unscaled with ignoreTimeScale) is at
    // least the start time of the first step plus `seconds`; 0 or less finishes in the first step.
    static CTask<> WaitForSeconds(float seconds, bool ignoreTimeScale = false);
    // Checks `condition` in the first step, then once per frame.
    static CTask<> WaitUntil(std::function<bool()> condition);
    // Finishes inside the operation's completion event (at once if it is already done).
    static CTask<> WaitForAsyncOperation(std::shared_ptr<engine::AsyncOperation> asyncOperation);
    // Polls the wait object once per frame; the caller keeps it alive until the wait ends.
    static CTask<> WaitForCustomWait(engine::CustomWait& customWait);
    // Polls a bundle-loader operation (anything with IsDone()) in the first step, then once per
    // frame. A template so that the runtime needs nothing of the bundle loader.
    template <class Operation>
    static CTask<> WaitForAssetBundleLoadOperation(std::shared_ptr<Operation> loadOperation);
    static CTask<> WaitForResumer(IResumer<>* resumer);
    template <class T>
    static CTask<T> WaitForResumer(IResumer<T>* resumer);

    static CTask<> WaitForAll(std::span<RoutineBase* const> routines);
    static CTask<> WaitForAll(std::initializer_list<RoutineBase*> routines);
    static CTask<> WaitForAll(std::span<const CTask<>> routines);
    static CTask<> WaitForAll(std::initializer_list<CTask<>> routines);
    template <class T>
    requires(!std::is_void_v<T>) static CTask<std::vector<T>> WaitForAll(std::span<const CTask<T>> routines);
    template <class T>
    requires(!std::is_void_v<T>) static CTask<std::vector<T>> WaitForAll(
        std::initializer_list<CTask<T>> routines);
    template <class T>
    requires(!std::is_void_v<T>) static CTask<std::vector<T>> WaitForAll(
        const std::vector<CTask<T>>& routines);

    static CTask<> WaitForAny(std::span<RoutineBase* const> routines);
    static CTask<> WaitForAny(std::initializer_list<RoutineBase*> routines);
    static CTask<> WaitForAny(std::span<const CTask<>> routines);
    static CTask<> WaitForAny(std::initializer_list<CTask<>> routines);
    template <class T>
    requires(!std::is_void_v<T>) static CTask<T> WaitForAny(std::span<const CTask<T>> routines);
    template <class T>
    requires(!std::is_void_v<T>) static CTask<T> WaitForAny(std::initializer_list<CTask<T>> routines);
    template <class T>
    requires(!std::is_void_v<T>) static CTask<T> WaitForAny(const std::vector<CTask<T>>& routines);

    // Pooled resumers; the taker owns one until it gives it back with ReleaseResumer, which raises
    // std::invalid_argument for a resumer that did not come from GetResumer.
    static IResumer<>* GetResumer();
    template <class T>
    static IResumer<T>* GetResumer();
    static void ReleaseResumer(IResumer<>* resumer);
    template <class T>
    static void ReleaseResumer(IResumer<T>* resumer);

protected:
    // Back to the free condition: the result dropped, stop (the stop handler, if still set,
    // hears no error), not started, state machine released, no parent or manager (the parent's
    // list is not touched).
    void Reset();
    // Drops the result of a task that has one.
    virtual void ClearResult() {}
    void Stop(std::exception_ptr error);
    // Stops the root of this routine's tree with the error.
    void OnException(std::exception_ptr error);
    void SetParent(RoutineBase* newParent);
    void SetFinished() { SetState(State::Finished); }
    void SetState(State value) { state = static_cast<std::uint8_t>(value); }
    // `step` is the holder's own step state, or one inside the coroutine frame the holder owns.
    void AttachStateMachine(IStateMachineRef* holder, StepState* step = nullptr) {
        stepState = step ? step : &holder->ownStep;
        stepState->holder = holder;
    }

    // Continuations of the combinators.
    static void StepThunk(void* routine) { static_cast<RoutineBase*>(routine)->Step(); }

private:
    friend class RoutineManager;
    template <class>
    friend class Internal::TaskRoutine;
    template <class>
    friend class Internal::TaskRoutineCommon;
    friend struct Internal::TaskRuntimeAccess;

    // The parent for a routine made now; raises "Routine is dead!" when the routine being stepped
    // has died or was recycled during its step.
    static RoutineBase* ParentForNewRoutine();
    [[noreturn]] static void ThrowNotAssociated();
    void Setup(bool yield, RoutineBase* newParent);
    void SetParentSlow(RoutineBase* newParent);
    void ReleaseChildrenSlow();
    void ForgetRootSlot() {
        if (rootSlot >= 0) ForgetRootSlotSlow();
    }
    void ForgetRootSlotSlow();
    void SetStopHandler(StopHandler handler);
    // Step() of a routine without a state machine (signals, combinators) and of one with a machine.
    inline void FinishWithoutMachine();
    void StepMachine(StepState* step);
    // The state machine is not a C++ coroutine; returns the error that left MoveNext, if any.
    static std::exception_ptr MoveNextCatching(StepState* step);
    static void EndStep(StepState* step);
    // The last part of a reset: not started, no incarnation, no parent or manager.
    void LeaveTree() {
        SetState(State::NotStarted);
        incarnation = 0;
        parent = nullptr;
        manager = nullptr;
        finishedChildren = 0;
    }
    // Recycles a dead child that is a plain signal; false (and nothing done) for any other.
    static bool RecycleDeadSignal(RoutineBase* child);
    void ReleaseChildren();
    void ReleaseStateMachine();
    static void ReleaseHolder(IStateMachineRef* holder);

    template <class Range>
    static CTask<> WaitForAllOf(const Range& routines);
    template <class Range>
    static CTask<> WaitForAnyOf(const Range& routines);
    template <class T>
    static CTask<std::vector<T>> WaitForAllResultsOf(std::span<const CTask<T>> routines);
    template <class T>
    static CTask<T> WaitForAnyResultOf(std::span<const CTask<T>> routines);

    static inline Internal::TypedPool<IStateMachineRef>& stateMachinePool =
        *new Internal::TypedPool<IStateMachineRef>();
    static inline std::uint64_t nextId = 1;
    static inline Internal::SteppingStack steppingStack;
    static inline Internal::TypedPool<RoutineBase>& pool = *new Internal::TypedPool<RoutineBase>();
    static inline Internal::TypedPool<IResumerBase>& resumerPool = *new Internal::TypedPool<IResumerBase>();
    static inline Internal::Pool<StopHandler>& stopHandlers = *new Internal::Pool<StopHandler>();

    // First cache line: what stepping a waiting routine reads and writes (its children list
    // starts here and keeps its first two entries at the start of the second line). `state` holds
    // a State.
    std::uint8_t state = 0;
    // The slot of the manager's root list that holds this routine, or -1.
    std::int32_t rootSlot = -1;
    std::uint64_t id = 0;
    // The state machine's step state (inside its holder or its coroutine frame); none for signals.
    StepState* stepState = nullptr;
    RoutineManager* manager = nullptr;
    // The leading children known to have finished (AllChildrenFinished).
    std::uint32_t finishedChildren = 0;
    Internal::ChildList children;
    // Second line.
    std::uint64_t incarnation = 0;
    RoutineBase* parent = nullptr;
    Internal::Continuation onFinish;
    // Roots only; taken from a free list so that a root costs no allocation in steady state.
    StopHandler* onStop = nullptr;
};

inline void Internal::Continuation::operator()() const {
    if (target->Id() == id) invoke(target);
}

// Inline so that continuations and the scheduler reach the right path in one call.
inline void RoutineBase::Step() {
    if (id == 0) return;
    if (StepState* step = stepState) [[likely]] {
        StepMachine(step);
    } else {
        FinishWithoutMachine();
    }
}

// Inline: it is how every signal finishes, a next-frame wait's once a frame.
inline void RoutineBase::FinishWithoutMachine() {
    Internal::RuntimeOperation operation;
    if (GetState() == State::NotStarted) SetState(State::Running);
    ReleaseChildren();
    SetState(State::Finished);
    const Internal::Continuation continuation = onFinish;
    Stop();
    if (continuation) continuation();
}

inline bool RoutineBase::IsStepping() const {
    return stepState && stepState->running;
}

inline RoutineBase* RoutineBase::Current() {
    if (steppingStack.empty()) return nullptr;
    const Internal::SteppingEntry& top = steppingStack.back();
    return top.routine->incarnation == top.id ? top.routine : nullptr;
}

inline RoutineBase* RoutineBase::ParentForNewRoutine() {
    if (steppingStack.empty()) return nullptr;
    const Internal::SteppingEntry& top = steppingStack.back();
    if (top.routine->id != top.id) throw std::runtime_error("Routine is dead!");
    return top.routine;
}

inline void RoutineBase::Setup(bool yield, RoutineBase* newParent) {
    id = nextId++;
    incarnation = id;
    SetParent(newParent);
    SetState(yield ? State::Running : State::NotStarted);
}

inline void RoutineBase::SetParent(RoutineBase* newParent) {
    if (newParent == parent) return;
    if (parent || rootSlot >= 0 || !newParent) {
        SetParentSlow(newParent);
        return;
    }
    // A fresh routine joining the routine being stepped: the path of every task and wait made.
    parent = newParent;
    manager = newParent->manager;
    newParent->children.push_back(this);
}

inline void RoutineBase::ReleaseChildren() {
    if (!children.empty()) ReleaseChildrenSlow();
}

template <class T>
T* RoutineBase::Get(bool yield) {
    RoutineBase* parent = ParentForNewRoutine();
    T* routine = pool.Get<T>();
    routine->Setup(yield, parent);
    return routine;
}

}  // namespace Orn::Tasks
