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

}  // namespace Internal

class RoutineBase : public Internal::Pooled {
public:
    enum class State : std::int32_t { NotStarted = 0, Running = 1, Finished = 2 };

    // Advances an asynchronous method's state machine. Holders are pooled per exact type; a holder
    // is released only when its MoveNext is not on the stack (see Reset).
    class IStateMachineRef : public Internal::Pooled {
    public:
        virtual void MoveNext() = 0;

    protected:
        // Back to the free condition; a coroutine holder destroys its frame here.
        virtual void Clear() = 0;

    private:
        friend class RoutineBase;
        bool running = false;
        bool releasePending = false;
    };
    template <class TStateMachine>
    class StateMachineRef;

    // Receives the error that ended a tree, or none when the root finished or was stopped.
    using StopHandler = std::function<void(std::exception_ptr)>;

    RoutineBase() = default;
    RoutineBase(const RoutineBase&) = delete;
    RoutineBase& operator=(const RoutineBase&) = delete;

    std::uint64_t Id() const { return id; }
    bool IsDead() const { return id == 0; }
    bool IsCompleted() const { return state == State::Finished; }
    State GetState() const { return state; }
    RoutineManager* GetManager() const { return manager; }
    RoutineBase* GetParent() const { return parent; }
    const std::vector<RoutineBase*>& GetChildren() const { return children; }

    // Starts the routine if it has not started. Raises "Routine is not associated with a manager!"
    // when it has none; a running or finished routine is never started twice.
    void Start();
    // Advances the routine once; dead routines ignore it.
    void Step();
    // Kills the routine and its subtree; the stop handler (roots only) hears no error.
    void Stop() { Stop(nullptr); }
    // Sets the single continuation, replacing any earlier one.
    void OnCompleted(Internal::Continuation continuation) { onFinish = continuation; }
    // Whether every child has finished (combinators wait for this).
    bool AllChildrenFinished() const;

    // The routine whose state machine is being advanced right now, innermost first; none outside.
    static RoutineBase* Current() { return steppingStack.empty() ? nullptr : steppingStack.back(); }
    // Takes a routine of type T from the pool under Current(). `yield` true makes it count as
    // running at once (signal routines). Raises "Routine is dead!" under a dead current routine.
    template <class T>
    static T* Get(bool yield);
    static void Release(RoutineBase* routine);
    static void ClearPools();
    // Three info lines with "live/free" counts of the pools.
    static void Report();

    static inline Internal::TypedPool<IStateMachineRef>& stateMachinePool =
        *new Internal::TypedPool<IStateMachineRef>();
    static inline std::uint64_t nextId = 1;
    static inline std::vector<RoutineBase*>& steppingStack = *new std::vector<RoutineBase*>();
    static inline Internal::TypedPool<RoutineBase>& pool = *new Internal::TypedPool<RoutineBase>();
    static inline Internal::TypedPool<IResumerBase>& resumerPool = *new Internal::TypedPool<IResumerBase>();

    // ---- Wait primitives and combinators (Waits.h, Waits.cpp). Every one of them must be made
    // while a routine is being stepped: the task it returns takes that routine's manager.

    // An already finished task.
    static CTask<> Continue();
    template <class T>
    static CTask<T> Continue(T result);
    // Finishes in the manager's update of the next frame.
    static CTask<> WaitForNextFrame();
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
        requires(!std::is_void_v<T>)
    static CTask<std::vector<T>> WaitForAll(std::span<const CTask<T>> routines);
    template <class T>
        requires(!std::is_void_v<T>)
    static CTask<std::vector<T>> WaitForAll(std::initializer_list<CTask<T>> routines);
    template <class T>
        requires(!std::is_void_v<T>)
    static CTask<std::vector<T>> WaitForAll(const std::vector<CTask<T>>& routines);

    static CTask<> WaitForAny(std::span<RoutineBase* const> routines);
    static CTask<> WaitForAny(std::initializer_list<RoutineBase*> routines);
    static CTask<> WaitForAny(std::span<const CTask<>> routines);
    static CTask<> WaitForAny(std::initializer_list<CTask<>> routines);
    template <class T>
        requires(!std::is_void_v<T>)
    static CTask<T> WaitForAny(std::span<const CTask<T>> routines);
    template <class T>
        requires(!std::is_void_v<T>)
    static CTask<T> WaitForAny(std::initializer_list<CTask<T>> routines);
    template <class T>
        requires(!std::is_void_v<T>)
    static CTask<T> WaitForAny(const std::vector<CTask<T>>& routines);

    // Pooled resumers; the taker owns one until it gives it back with ReleaseResumer.
    static IResumer<>* GetResumer();
    template <class T>
    static IResumer<T>* GetResumer();
    static void ReleaseResumer(IResumer<>* resumer);
    template <class T>
    static void ReleaseResumer(IResumer<T>* resumer);

protected:
    // Back to the free condition: stop (the stop handler, if still set, hears no error), not
    // started, state machine released, no parent or manager (the parent's list is not touched).
    virtual void Reset();
    void Stop(std::exception_ptr error);
    // Stops the root of this routine's tree with the error.
    void OnException(std::exception_ptr error);
    void SetParent(RoutineBase* newParent);
    void SetFinished() { state = State::Finished; }
    void AttachStateMachine(IStateMachineRef* holder) { stateMachine = holder; }

    // Continuations of the combinators.
    static void StepThunk(void* routine) { static_cast<RoutineBase*>(routine)->Step(); }

private:
    friend class RoutineManager;
    template <class>
    friend class Internal::TaskRoutine;

    void Setup(bool yield, RoutineBase* newParent);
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

    std::uint64_t id = 0;
    State state = State::NotStarted;
    IStateMachineRef* stateMachine = nullptr;
    RoutineManager* manager = nullptr;
    RoutineBase* parent = nullptr;
    std::vector<RoutineBase*> children;
    Internal::Continuation onFinish;
    StopHandler onStop;
};

inline void Internal::Continuation::operator()() const {
    if (target->Id() == id) invoke(target);
}

template <class T>
T* RoutineBase::Get(bool yield) {
    RoutineBase* current = Current();
    if (current && current->IsDead()) throw std::runtime_error("Routine is dead!");
    T* routine = pool.Get<T>();
    routine->Setup(yield, current);
    return routine;
}

}  // namespace Orn::Tasks
