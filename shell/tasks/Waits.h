/*
 * Carries typed results through the waits: a value given to a resumer, or the results of several
 * tasks, ends up in the task that a body awaits. A resumer is taken from the pool, linked by
 * GetAwaiter to a fresh task, and given back after use. The typed WaitForAll and WaitForAny
 * overloads pass a span to one shared function for each kind, which parents and starts tasks
 * during the call. The span is not kept, so the caller's list need only live until the call
 * returns.
 */
#pragma once
// Templates of the wait primitives, resumers and combinators declared in RoutineBase.
#include <span>
#include <stdexcept>
#include <vector>

#include "shell/tasks/Resumer.h"
#include "shell/tasks/RoutineManager.h"

namespace Orn::Tasks {

// Awaiter shortcuts, so that a body can await an engine operation, a custom wait or a resumer.
class RoutineExtensions {
public:
    static CTask<> GetAwaiter(std::shared_ptr<engine::AsyncOperation> asyncOperation);
    static CTask<> GetAwaiter(engine::CustomWait& customWait);
    // A signal task linked to the resumer, finished at once if the resumer was already triggered.
    // Raises an error for a resumer that did not come from RoutineBase::GetResumer.
    static CTask<> GetAwaiter(IResumer<>* resumer);
    template <class T>
    static CTask<T> GetAwaiter(IResumer<T>* resumer);
};

template <class T>
CTask<T> RoutineExtensions::GetAwaiter(IResumer<T>* resumer) {
    auto* pooled = dynamic_cast<Internal::Resumer<T>*>(resumer);
    if (!pooled) throw std::invalid_argument("Only a resumer from RoutineBase::GetResumer can be awaited");
    auto* task = RoutineBase::Get<Internal::TaskRoutine<T>>(true);
    // The pointer finds the task and the id tells whether it is still the same one, since pooled
    // routines are reused.
    pooled->routine = task;
    pooled->id = task->Id();
    if (pooled->WasResumed) {
        // Read only while WasResumed is set, which the reset clears: the value can be moved.
        task->SetResult(std::move(pooled->result));
        // Uses up the trigger: a second await of this resumer waits for a new one instead of
        // reading the moved-out result.
        pooled->Reset();
    }
    return CTask<T>(task);
}

template <class T>
CTask<T> Internal::AwaitResumer(IResumer<T>* resumer) {
    return RoutineExtensions::GetAwaiter(resumer);
}

template <class T>
CTask<T> RoutineBase::Continue(T result) {
    auto task = CTask<T>::Create();
    task.SetResult(std::move(result));
    return task;
}

template <class Operation>
CTask<> RoutineBase::WaitForAssetBundleLoadOperation(std::shared_ptr<Operation> loadOperation) {
    // Polls once per frame, so Operation needs nothing but IsDone. The shared pointer held by the
    // coroutine keeps the operation alive between polls.
    if (!loadOperation) throw std::invalid_argument("WaitForAssetBundleLoadOperation needs an operation");
    while (!loadOperation->IsDone()) co_await WaitForNextFrame();
}

template <class Operation>
CTask<> Internal::AwaitLoadOperation(std::shared_ptr<Operation> operation) {
    auto wait = RoutineBase::WaitForAssetBundleLoadOperation(std::move(operation));
    // Runs the body up to its first suspension, so a load that is already done gives a finished
    // task.
    wait.Start();
    return wait;
}

template <class T>
CTask<T> RoutineBase::WaitForResumer(IResumer<T>* resumer) {
    // The resumer is not given back here; that stays with whoever took it from the pool.
    co_return co_await resumer;
}

template <class T>
IResumer<T>* RoutineBase::GetResumer() {
    return resumerPool.Get<Internal::Resumer<T>>();
}

template <class T>
void RoutineBase::ReleaseResumer(IResumer<T>* resumer) {
    resumer->Reset();
    // The pointer must not be used after this, as a later GetResumer may hand out the same object.
    resumerPool.Release(resumer);
}

template <class T>
CTask<std::vector<T>> RoutineBase::WaitForAllResultsOf(std::span<const CTask<T>> routines) {
    auto* combined = Get<Internal::TaskRoutine<std::vector<T>>>(true);
    const std::uint64_t combinedId = combined->Id();
    bool allDone = true;
    for (const CTask<T>& task : routines) {
        RoutineBase* r = task.Base();
        r->SetParent(combined);
        r->Start();
        if (combined->Id() != combinedId) return CTask<std::vector<T>>(combined);
        if (!r->IsCompleted()) {
            r->OnCompleted(Internal::Continuation{&Internal::StepAllResults<T>, combined, combinedId});
            allDone = false;
        }
    }
    // Called directly only when nothing is pending, an empty span included. With two tasks of
    // which one is unfinished, that one's continuation makes this call later.
    if (allDone) Internal::StepAllResults<T>(combined);
    return CTask<std::vector<T>>(combined);
}

template <class T>
CTask<T> RoutineBase::WaitForAnyResultOf(std::span<const CTask<T>> routines) {
    auto* combined = Get<Internal::TaskRoutine<T>>(true);
    const std::uint64_t combinedId = combined->Id();
    bool anyDone = false;
    for (const CTask<T>& task : routines) {
        RoutineBase* r = task.Base();
        r->SetParent(combined);
        // Once one task has finished, the rest are parented but not started. If the second of
        // three finishes at once, the first keeps its continuation and StepAny runs right after
        // the loop.
        if (anyDone) continue;
        r->Start();
        if (combined->Id() != combinedId) return CTask<T>(combined);
        if (r->IsCompleted()) {
            anyDone = true;
        } else {
            r->OnCompleted(
                Internal::Continuation{&Internal::TaskRoutine<T>::StepAnyThunk, combined, combinedId});
        }
    }
    if (anyDone || combined->GetChildren().empty()) combined->StepAny();
    return CTask<T>(combined);
}

// The constraint leaves CTask<void> to the untyped overloads, which have no results to collect.
template <class T>
requires(!std::is_void_v<T>) CTask<std::vector<T>> RoutineBase::WaitForAll(
    std::span<const CTask<T>> routines) {
    return WaitForAllResultsOf<T>(routines);
}
template <class T>
requires(!std::is_void_v<T>) CTask<std::vector<T>> RoutineBase::WaitForAll(
    std::initializer_list<CTask<T>> routines) {
    return WaitForAllResultsOf<T>(std::span<const CTask<T>>(routines.begin(), routines.size()));
}
// T cannot be deduced through the conversion from a vector to a span, so vectors need their own
// overload.
template <class T>
requires(!std::is_void_v<T>) CTask<std::vector<T>> RoutineBase::WaitForAll(
    const std::vector<CTask<T>>& routines) {
    return WaitForAllResultsOf<T>(std::span<const CTask<T>>(routines));
}

template <class T>
requires(!std::is_void_v<T>) CTask<T> RoutineBase::WaitForAny(std::span<const CTask<T>> routines) {
    return WaitForAnyResultOf<T>(routines);
}
template <class T>
requires(!std::is_void_v<T>) CTask<T> RoutineBase::WaitForAny(std::initializer_list<CTask<T>> routines) {
    return WaitForAnyResultOf<T>(std::span<const CTask<T>>(routines.begin(), routines.size()));
}
template <class T>
requires(!std::is_void_v<T>) CTask<T> RoutineBase::WaitForAny(const std::vector<CTask<T>>& routines) {
    return WaitForAnyResultOf<T>(std::span<const CTask<T>>(routines));
}

}  // namespace Orn::Tasks
