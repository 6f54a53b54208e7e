#include "shell/tasks/RoutineBase.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "shell/tasks/RoutineManager.h"
#include "shell/tasks/detail/Validation.h"

namespace Orn::Tasks {

namespace Internal {
int NextPoolTypeKey() {
    static int next = kReservedPoolTypeKeys;
    return next++;
}
}  // namespace Internal

void RoutineBase::SetStopHandler(StopHandler handler) {
    if (!handler) {
        if (onStop) {
            *onStop = nullptr;
            stopHandlers.Release(onStop);
            onStop = nullptr;
        }
        return;
    }
    if (!onStop) onStop = stopHandlers.Get();
    *onStop = std::move(handler);
}

void RoutineBase::ForgetRootSlotSlow() {
    manager->ForgetRoot(rootSlot);
    rootSlot = -1;
}

void RoutineBase::SetParentSlow(RoutineBase* newParent) {
    // A root moved under another routine (a combinator's) is owned by that routine from now on;
    // left in the root list it would be given back twice.
    ForgetRootSlot();
    if (parent) {
        // Routines move between parents right after they were made, or one by one from the front
        // of their caller's list into a combinator; the list looks from both ends.
        Internal::ChildList& list = parent->children;
        const std::size_t i = list.Find(this);
        if (i < list.size()) {
            list.EraseAt(i);
            parent->finishedChildren = 0;
        }
    }
    parent = newParent;
    if (newParent) {
        manager = newParent->manager;
        newParent->children.push_back(this);
    } else {
        manager = nullptr;
    }
}

void Internal::SteppingStack::Grow() {
    const std::uint32_t grown = capacity ? capacity * 2 : 64;
    auto* moved = new SteppingEntry[grown];
    std::copy(entries, entries + size, moved);
    delete[] entries;
    entries = moved;
    capacity = grown;
}

void RoutineBase::ThrowNotAssociated() {
    throw std::runtime_error("Routine is not associated with a manager!");
}

void RoutineBase::EndStep(StepState* step) {
    steppingStack.pop_back();
    step->running = false;
    // The routine was recycled while its body ran (its tree failed or was stopped from inside):
    // the frame could only be destroyed now that the body is off the stack.
    if (step->releasePending) [[unlikely]] {
        step->releasePending = false;
        ReleaseHolder(step->holder);
    }
}

std::exception_ptr RoutineBase::MoveNextCatching(StepState* step) {
    struct Unwind {
        StepState* step;
        ~Unwind() { EndStep(step); }
    } unwind{step};
    try {
        step->holder->MoveNext();
    } catch (...) {
        // A hand-written or interpreted state machine may let its error out of MoveNext.
        return std::current_exception();
    }
    return nullptr;
}

inline bool RoutineBase::RecycleDeadSignal(RoutineBase* child) {
    // A finished or stopped signal: nothing of it is left to tear down but its place in the tree,
    // so it goes back without the full reset (which would find every list already empty).
    if (child->stepState || child->onStop || child->rootSlot >= 0 || !child->children.empty() ||
        child->PooledTypeKey() != Internal::PoolTypeKey<Internal::TaskRoutine<void>>()) [[unlikely]]
        return false;
    child->onFinish = {};
    child->LeaveTree();
    pool.Release(child);
    return true;
}

void RoutineBase::StepMachine(StepState* step) {
    if (step->running) [[unlikely]]
        throw std::logic_error("Routine cannot be stepped from inside its own step!");
    Internal::RuntimeOperation operation;
    if (GetState() == State::NotStarted) SetState(State::Running);

    // Whatever the routine waited on is no longer needed; results stay readable until the walk.
    // A real stop runs destructors and stop handlers that may change the list, so it is read
    // again after each.
    RoutineBase* const* list = children.data();
    std::size_t count = children.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineBase* child = list[i];
        if (child->id == 0 && !child->onFinish && child->children.empty() && !child->onStop) [[likely]]
            continue;  // stopped already; Stop() would change nothing
        child->Stop();
        list = children.data();
        count = children.size();
    }

    const std::uint64_t steppedId = id;
    step->running = true;
    steppingStack.push_back({this, steppedId});
    if (step->coroutine) [[likely]] {
        // Coroutine bodies hand their errors to SetException and never throw here.
        step->coroutine.resume();
        EndStep(step);
    } else if (std::exception_ptr escaped = MoveNextCatching(step)) {
        if (incarnation == steppedId) OnException(escaped);
    }
    if (id != steppedId) return;

    // Recycle the children that died, keeping the order of the survivors. A full release runs
    // destructors that may change the list, so it is read again after each.
    RoutineBase** slots = children.data();
    count = children.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        RoutineBase* child = slots[i];
        if (child->id != 0) {
            slots[kept++] = child;
        } else if (!RecycleDeadSignal(child)) {
            Release(child);
            slots = children.data();
            count = children.size();
        }
    }
    children.Truncate(kept);
    finishedChildren = 0;

    if (GetState() == State::Finished) {
        // The body has returned; only its result (kept in the routine) is still of interest, so the
        // frame goes back now rather than when the routine is recycled.
        ReleaseStateMachine();
        const Internal::Continuation continuation = onFinish;
        Stop();
        if (continuation) continuation();
    }
}

void RoutineBase::Stop(std::exception_ptr error) {
    if (id != 0 && rootSlot >= 0) manager->NoteRootStopped();
    id = 0;
    ReleaseChildren();
    onFinish = {};
    if (onStop) {
        StopHandler handler = std::move(*onStop);
        *onStop = nullptr;
        stopHandlers.Release(onStop);
        onStop = nullptr;
        // A stop handler runs inside whatever step ended the tree (often under a noexcept path);
        // letting anything escape would end the process or unwind through unrelated routines.
        try {
            handler(error);
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
        } catch (...) {
            engine::Log::Exception(std::string_view("a stop handler raised an unknown error"));
        }
    }
}

void RoutineBase::OnException(std::exception_ptr error) {
    RoutineBase* root = this;
    while (root->parent) {
        root = root->parent;
        if (root->stepState && root->stepState->holder)
            error = root->stepState->holder->AnnotateAwaitedError(std::move(error));
    }
    root->Stop(error);
}

void RoutineBase::Reset() {
    ClearResult();
    Stop();
    SetState(State::NotStarted);
    ReleaseStateMachine();
    ForgetRootSlot();
    LeaveTree();
}

void RoutineBase::ReleaseStateMachine() {
    StepState* step = stepState;
    if (!step) return;
    IStateMachineRef* holder = step->holder;
    stepState = nullptr;
    if (step->running) {
        step->releasePending = true;
    } else {
        ReleaseHolder(holder);
    }
}

void RoutineBase::ReleaseHolder(IStateMachineRef* holder) {
    holder->Clear();
    stateMachinePool.Release(holder);
}

void RoutineBase::ReleaseChildrenSlow() {
    // Releasing a child runs destructors of its frame's locals; the list is taken aside first, so
    // that nothing those destructors do can invalidate this walk or make a child be given back
    // twice.
    finishedChildren = 0;
    children.DrainEach([](RoutineBase* child) { Release(child); });
}

bool RoutineBase::AllChildrenFinished() {
    std::size_t i = finishedChildren <= children.size() ? finishedChildren : 0;
    while (i < children.size() && children[i]->IsCompleted()) ++i;
    finishedChildren = static_cast<std::uint32_t>(i);
    return i == children.size();
}

void RoutineBase::Release(RoutineBase* routine) {
    Internal::RuntimeOperation operation;
    routine->Reset();
    pool.Release(routine);
}

void RoutineBase::ClearPools() {
    stateMachinePool.Clear();
    pool.Clear();
    resumerPool.Clear();
}

void RoutineBase::Report() {
    engine::Log::Info(fmt::format("stateMachinePool = {0}", stateMachinePool.Report()));
    engine::Log::Info(fmt::format("pool = {0}", pool.Report()));
    engine::Log::Info(fmt::format("resumerPool = {0}", resumerPool.Report()));
}

}  // namespace Orn::Tasks
