#include "shell/tasks/RoutineManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"
#include "shell/tasks/detail/Validation.h"

namespace Orn::Tasks {

RoutineManager::RoutineManager() {
    nextManager = firstManager;
    if (firstManager) firstManager->prevManager = this;
    firstManager = this;
}

RoutineManager::~RoutineManager() {
    StopAll();
    for (Liveness* l = liveness; l; l = l->outer) l->destroyed = true;
    if (prevManager) prevManager->nextManager = nextManager;
    if (nextManager) nextManager->prevManager = prevManager;
    if (firstManager == this) firstManager = nextManager;
}

void RoutineManager::DefaultOnStop(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
    } catch (...) {
        engine::Log::Exception(std::string_view("unknown error"));
    }
}

void RoutineManager::Run(CTask<> task, RoutineBase::StopHandler onStop) {
    Internal::TaskRoutine<void>* root = task.Get();
    if (!root || root->Incarnation() != task.Incarnation())
        throw std::logic_error("Task was already recycled and cannot be run");
    if (root->IsStepping()) throw std::logic_error("Routine cannot be stepped from inside its own step!");
    Internal::RuntimeOperation operation;
    if (!onStop) onStop = &DefaultOnStop;
    root->SetManager(this, std::move(onStop));

    std::size_t slot = firstFreeHint;
    while (slot < roots.size() && roots[slot]) ++slot;
    if (slot < roots.size()) {
        roots[slot] = root;
        maxRoot = std::max<std::int32_t>(maxRoot, static_cast<std::int32_t>(slot));
    } else {
        maxRoot = static_cast<std::int32_t>(roots.size());
        roots.push_back(root);
    }
    root->rootSlot = static_cast<std::int32_t>(slot);
    firstFreeHint = slot + 1;

    root->Step();
}

CTaskHandle RoutineManager::RunHandle(CTask<> task, RoutineBase::StopHandler onStop) {
    Run(task, std::move(onStop));
    return CTaskHandle(task);
}

void RoutineManager::ForgetRoot(std::int32_t slot) {
    roots[slot] = nullptr;
    sweepDue = true;
    firstFreeHint = std::min(firstFreeHint, static_cast<std::size_t>(slot));
}

// Inline by force: out of line, the compiler finds it free of effects and drops the call.
[[gnu::always_inline]] inline void RoutineManager::PrefetchAhead(std::size_t i) const {
    // Resuming an entry walks three objects that only the previous one leads to: the signal, the
    // routine its continuation steps, and that routine's coroutine frame. Left to the hardware,
    // each is a cache miss that the next has to wait for; fetched here a few entries ahead, the
    // misses of consecutive entries overlap. Each stage reads only what an earlier stage fetched.
    // Entries and continuations name pooled routines, whose memory lives as long as the process,
    // so reading a stale one is as safe as the id checks that reject it; prefetches never fault.
    constexpr std::size_t kSignalAhead = 12, kRoutineAhead = 6, kFrameAhead = 3;
    // The last few entries of a frame go without: not worth a check per stage on every entry.
    if (i + kSignalAhead >= nextFrameResumers.size()) [[unlikely]]
        return;
    const Internal::LightResumer* entries = nextFrameResumers.data() + i;
    const char* signal = reinterpret_cast<const char*>(entries[kSignalAhead].routine);
    __builtin_prefetch(signal, 1);
    __builtin_prefetch(signal + 64, 1);
    if (const RoutineBase* nearer = entries[kRoutineAhead].routine) {
        const char* next = reinterpret_cast<const char*>(nearer->onFinish.target);
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + 64, 1);
    }
    const RoutineBase* nearest = entries[kFrameAhead].routine;
    const RoutineBase* next = nearest ? nearest->onFinish.target : nullptr;
    if (next && next->stepState) {
        // The step state sits near the start of a coroutine frame (after its two entry points)
        // or inside a holder; the frame's first lines are what resuming it touches.
        const char* step = reinterpret_cast<const char*>(next->stepState);
        __builtin_prefetch(step - 32, 1);
        __builtin_prefetch(step + 32, 1);
        __builtin_prefetch(step + 96, 1);
    }
}

void RoutineManager::Update() {
    Internal::RuntimeOperation operation;
    Liveness alive(this);
    // Resumptions register their next waits in the pending list, never in this one. Each entry is
    // copied out first: the resumption may destroy this manager and its lists with it.
    for (std::size_t i = 0; i < nextFrameResumers.size(); ++i) {
        PrefetchAhead(i);
        const Internal::LightResumer entry = nextFrameResumers[i];
        try {
            entry.Resume();
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
        } catch (...) {
            engine::Log::Exception(std::string_view("a next-frame resumption raised an unknown error"));
        }
        if (alive.destroyed) return;
    }
    nextFrameResumers.clear();

    if (!sweepDue) return;
    sweepDue = false;
    const std::int32_t last = maxRoot;
    maxRoot = -1;
    for (std::int32_t i = 0; i <= last; ++i) {
        Internal::TaskRoutine<void>* root = roots[i];
        if (!root) continue;
        if (!root->IsDead()) {
            maxRoot = std::max(maxRoot, i);
        } else {
            roots[i] = nullptr;
            root->rootSlot = -1;
            firstFreeHint = std::min(firstFreeHint, static_cast<std::size_t>(i));
            RoutineBase::Release(root);
            if (alive.destroyed) return;
        }
    }
}

void RoutineManager::Flush() {
    std::swap(nextFrameResumers, pendingNextFrameResumers);
}

void RoutineManager::StopAll() {
    Internal::RuntimeOperation operation;
    Liveness alive(this);
    sweepDue = true;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (Internal::TaskRoutine<void>* root = roots[i]) {
            // The slot is emptied before the stop handler runs: a handler that stops everything
            // again must not find this root a second time.
            roots[i] = nullptr;
            root->rootSlot = -1;
            firstFreeHint = std::min(firstFreeHint, i);
            RoutineBase::Release(root);
            if (alive.destroyed) return;
        }
    }
}

}  // namespace Orn::Tasks
