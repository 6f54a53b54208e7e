#include "shell/tasks/RoutineBase.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace Orn::Tasks {

namespace Internal {
int NextPoolTypeKey() {
    static int next = 0;
    return next++;
}
}  // namespace Internal

void RoutineBase::Setup(bool yield, RoutineBase* newParent) {
    id = nextId++;
    SetParent(newParent);
    state = yield ? State::Running : State::NotStarted;
}

void RoutineBase::SetParent(RoutineBase* newParent) {
    if (newParent == parent) return;
    if (parent) {
        // Routines move between parents right after they were made (combinators), so the entry is
        // almost always near the end.
        auto& list = parent->children;
        auto it = std::find(list.rbegin(), list.rend(), this);
        if (it != list.rend()) list.erase(std::next(it).base());
    }
    parent = newParent;
    if (newParent) {
        manager = newParent->manager;
        newParent->children.push_back(this);
    } else {
        manager = nullptr;
    }
}

void RoutineBase::Start() {
    if (!manager) throw std::runtime_error("Routine is not associated with a manager!");
    if (state != State::NotStarted) return;
    Step();
}

void RoutineBase::Step() {
    if (id == 0) return;
    if (state == State::NotStarted) state = State::Running;

    if (!stateMachine) {
        ReleaseChildren();
        state = State::Finished;
        const Internal::Continuation continuation = onFinish;
        Stop();
        if (continuation) continuation();
        return;
    }

    // Whatever the routine waited on is no longer needed; results stay readable until the walk.
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->Stop();

    const std::uint64_t steppedId = id;
    IStateMachineRef* holder = stateMachine;
    // A routine is only stepped from outside its own body (a continuation is set only while the
    // body is suspended); re-entering a running state machine would resume a running coroutine.
    assert(!holder->running && "a routine was stepped from inside its own step");
    holder->running = true;
    steppingStack.push_back(this);
    struct Unwind {
        IStateMachineRef* holder;
        ~Unwind() {
            steppingStack.pop_back();
            holder->running = false;
            // The routine was recycled while its body ran (its tree failed or was stopped from
            // inside): the frame could only be destroyed now that the body is off the stack.
            if (holder->releasePending) {
                holder->releasePending = false;
                ReleaseHolder(holder);
            }
        }
    };
    {
        Unwind unwind{holder};
        holder->MoveNext();
    }
    if (id != steppedId) return;

    // Recycle the children that died, keeping the order of the survivors.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        RoutineBase* child = children[i];
        assert(child->parent == this && "a child's parent does not list it");
        if (child->id == 0) {
            Release(child);
        } else {
            children[kept++] = child;
        }
    }
    children.resize(kept);

    if (state == State::Finished) {
        // The body has returned; only its result (kept in the routine) is still of interest, so the
        // frame goes back now rather than when the routine is recycled.
        ReleaseStateMachine();
        const Internal::Continuation continuation = onFinish;
        Stop();
        if (continuation) continuation();
    }
}

void RoutineBase::Stop(std::exception_ptr error) {
    id = 0;
    ReleaseChildren();
    onFinish = {};
    if (onStop) {
        StopHandler handler = std::move(onStop);
        onStop = nullptr;
        try {
            handler(error);
        } catch (const std::exception& e) {
            // A stop handler runs inside whatever step ended the tree; letting its error escape
            // would unwind through unrelated routines.
            engine::Log::Exception(e);
        }
    }
}

void RoutineBase::OnException(std::exception_ptr error) {
    RoutineBase* root = this;
    while (root->parent) root = root->parent;
    root->Stop(error);
}

void RoutineBase::Reset() {
    Stop();
    state = State::NotStarted;
    ReleaseStateMachine();
    parent = nullptr;
    manager = nullptr;
}

void RoutineBase::ReleaseStateMachine() {
    IStateMachineRef* holder = stateMachine;
    if (!holder) return;
    stateMachine = nullptr;
    if (holder->running) {
        holder->releasePending = true;
    } else {
        ReleaseHolder(holder);
    }
}

void RoutineBase::ReleaseHolder(IStateMachineRef* holder) {
    holder->Clear();
    stateMachinePool.Release(holder);
}

void RoutineBase::ReleaseChildren() {
    // By index: releasing a child runs destructors of its frame's locals, which must not be able to
    // invalidate this walk.
    for (std::size_t i = 0; i < children.size(); ++i) Release(children[i]);
    children.clear();
}

bool RoutineBase::AllChildrenFinished() const {
    return std::all_of(children.begin(), children.end(), [](const RoutineBase* c) { return c->IsCompleted(); });
}

void RoutineBase::Release(RoutineBase* routine) {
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
