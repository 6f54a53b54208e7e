/*
 * Suspends coroutine bodies until a time, a condition, an engine event or a set of other tasks is
 * done. The waits on time, conditions and custom waits poll: they test first, then await a
 * next-frame signal and test again, so they need a current routine with a manager. The wait on an
 * engine operation goes through a pooled resumer that the completion handler triggers. The
 * combinators parent and start inputs inside the call and leave continuations on unfinished ones.
 */
#include "shell/tasks/Waits.h"

#include "engine/core/AsyncOperation.h"
#include "engine/core/CustomWait.h"
#include "engine/core/Time.h"
#include "shell/tasks/RoutineManager.h"

namespace Orn::Tasks {

using Internal::Continuation;
using Internal::TaskRoutine;

CTask<> RoutineBase::Continue() {
    auto task = CTask<>::Create();
    task.SetResult();
    return task;
}

CTask<> RoutineBase::WaitForSeconds(float seconds, bool ignoreTimeScale) {
    const auto clock = [ignoreTimeScale] {
        return ignoreTimeScale ? engine::Time::GetUnscaledTime() : engine::Time::GetTime();
    };
    // Fixed once, when the body first runs. With the clock at 10 and 0.5 seconds, the loop ends at
    // the first test that reads 10.5 or later; zero or negative seconds take no frame at all.
    const float endTime = clock() + seconds;
    while (clock() < endTime) co_await WaitForNextFrame();
}

CTask<> RoutineBase::WaitUntil(std::function<bool()> condition) {
    while (!condition()) co_await WaitForNextFrame();
}

// The coroutine holds only a reference, so the wait object must outlive this task.
CTask<> RoutineBase::WaitForCustomWait(engine::CustomWait& customWait) {
    while (customWait.KeepWaiting()) co_await WaitForNextFrame();
}

CTask<> RoutineBase::WaitForAsyncOperation(std::shared_ptr<engine::AsyncOperation> asyncOperation) {
    if (!asyncOperation) throw std::invalid_argument("WaitForAsyncOperation needs an operation");
    if (asyncOperation->IsDone()) co_return;
    IResumer<engine::AsyncOperation*>* resumer = GetResumer<engine::AsyncOperation*>();
    // The handler stays on the operation (the engine raises the event once). If this wait is
    // stopped first, the resumer is not given back: a later event must find it still linked to the
    // dead wait, not to whatever wait took it from the pool next.
    asyncOperation->AddCompletedHandler([resumer](engine::AsyncOperation& done) { resumer->Resume(&done); });
    // The event may come before this await is reached; the resumer then counts as triggered and
    // the await finishes at once.
    co_await resumer;
    ReleaseResumer(resumer);
}

CTask<> RoutineBase::WaitForResumer(IResumer<>* resumer) {
    co_await resumer;
}

IResumer<>* RoutineBase::GetResumer() {
    return resumerPool.Get<Internal::Resumer<>>();
}

void RoutineBase::ReleaseResumer(IResumer<>* resumer) {
    // Reset first, so that the next taker from the pool does not find it already triggered.
    resumer->Reset();
    resumerPool.Release(resumer);
}

namespace {
RoutineBase* BaseOf(RoutineBase* routine) {
    return routine;
}
RoutineBase* BaseOf(const CTask<>& task) {
    return task.Base();
}
}  // namespace

// Both combinators take any sequence of routines or untyped tasks without copying it.
template <class Range>
CTask<> RoutineBase::WaitForAllOf(const Range& routines) {
    auto* combined = Get<TaskRoutine<void>>(true);
    const std::uint64_t combinedId = combined->Id();
    bool allDone = true;
    for (const auto& item : routines) {
        RoutineBase* r = BaseOf(item);
        r->SetParent(combined);
        r->Start();
        // Start can run code that ends the combined task. A changed id shows that, and the
        // remaining inputs are then not tied to a routine that may already serve another task.
        if (combined->Id() != combinedId) return CTask<>(combined);
        if (!r->IsCompleted()) {
            r->OnCompleted(Continuation{&TaskRoutine<void>::StepAllThunk, combined, combinedId});
            allDone = false;
        }
    }
    // Inputs that finished in the loop got no continuation, so if all did, or there were none,
    // nothing else would step the combined task. With one of three still pending, its completion
    // does it instead.
    if (allDone) combined->StepAll();
    return CTask<>(combined);
}

template <class Range>
CTask<> RoutineBase::WaitForAnyOf(const Range& routines) {
    auto* combined = Get<TaskRoutine<void>>(true);
    const std::uint64_t combinedId = combined->Id();
    bool anyDone = false;
    for (const auto& item : routines) {
        RoutineBase* r = BaseOf(item);
        r->SetParent(combined);
        // Later inputs still get a parent but are not started. With A pending, B finished at once
        // and C last, A holds a continuation and C is only parented.
        if (anyDone) continue;
        r->Start();
        if (combined->Id() != combinedId) return CTask<>(combined);
        if (r->IsCompleted()) {
            anyDone = true;
        } else {
            r->OnCompleted(Continuation{&RoutineBase::StepThunk, combined, combinedId});
        }
    }
    // Without the empty test, a call with no inputs would have nothing left to step it.
    if (anyDone || combined->GetChildren().empty()) combined->Step();
    return CTask<>(combined);
}

CTask<> RoutineBase::WaitForAll(std::span<RoutineBase* const> routines) {
    return WaitForAllOf(routines);
}
CTask<> RoutineBase::WaitForAll(std::initializer_list<RoutineBase*> routines) {
    return WaitForAllOf(routines);
}
CTask<> RoutineBase::WaitForAll(std::span<const CTask<>> routines) {
    return WaitForAllOf(routines);
}
CTask<> RoutineBase::WaitForAll(std::initializer_list<CTask<>> routines) {
    return WaitForAllOf(routines);
}

CTask<> RoutineBase::WaitForAny(std::span<RoutineBase* const> routines) {
    return WaitForAnyOf(routines);
}
CTask<> RoutineBase::WaitForAny(std::initializer_list<RoutineBase*> routines) {
    return WaitForAnyOf(routines);
}
CTask<> RoutineBase::WaitForAny(std::span<const CTask<>> routines) {
    return WaitForAnyOf(routines);
}
CTask<> RoutineBase::WaitForAny(std::initializer_list<CTask<>> routines) {
    return WaitForAnyOf(routines);
}

CTask<> RoutineExtensions::GetAwaiter(std::shared_ptr<engine::AsyncOperation> asyncOperation) {
    auto wait = RoutineBase::WaitForAsyncOperation(std::move(asyncOperation));
    wait.Start();
    return wait;
}

CTask<> RoutineExtensions::GetAwaiter(engine::CustomWait& customWait) {
    auto wait = RoutineBase::WaitForCustomWait(customWait);
    wait.Start();
    return wait;
}

CTask<> RoutineExtensions::GetAwaiter(IResumer<>* resumer) {
    auto* pooled = dynamic_cast<Internal::Resumer<>*>(resumer);
    // A null resumer fails the cast as well and ends here.
    if (!pooled) throw std::invalid_argument("Only a resumer from RoutineBase::GetResumer can be awaited");
    auto* signal = RoutineBase::Get<TaskRoutine<void>>(true);
    pooled->routine = signal;
    pooled->id = signal->Id();
    // A trigger that came before the await is used up here, so the resumer can be awaited again.
    if (pooled->WasResumed) {
        signal->SetResult();
        pooled->Reset();
    }
    return CTask<>(signal);
}

CTask<> Internal::AwaitOperation(std::shared_ptr<engine::AsyncOperation> operation) {
    return RoutineExtensions::GetAwaiter(std::move(operation));
}

CTask<> Internal::AwaitCustomWait(engine::CustomWait& wait) {
    return RoutineExtensions::GetAwaiter(wait);
}

}  // namespace Orn::Tasks
