#include "shell/tasks/RoutineManager.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace Orn::Tasks {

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
    if (!onStop) onStop = &DefaultOnStop;
    Internal::TaskRoutine<void>* root = task.Get();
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
    firstFreeHint = slot + 1;

    root->Step();
}

CTaskHandle RoutineManager::RunHandle(CTask<> task, RoutineBase::StopHandler onStop) {
    Run(task, std::move(onStop));
    return CTaskHandle(task);
}

void RoutineManager::Update() {
    // Resumptions register their next waits in the pending list, never in this one.
    for (std::size_t i = 0; i < nextFrameResumers.size(); ++i) nextFrameResumers[i].Resume();
    nextFrameResumers.clear();

    const std::int32_t last = maxRoot;
    maxRoot = -1;
    for (std::int32_t i = 0; i <= last; ++i) {
        Internal::TaskRoutine<void>* root = roots[i];
        if (!root) continue;
        if (!root->IsDead()) {
            maxRoot = i;
        } else {
            roots[i] = nullptr;
            firstFreeHint = std::min(firstFreeHint, static_cast<std::size_t>(i));
            RoutineBase::Release(root);
        }
    }
}

void RoutineManager::Flush() { std::swap(nextFrameResumers, pendingNextFrameResumers); }

void RoutineManager::StopAll() {
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (Internal::TaskRoutine<void>* root = roots[i]) {
            RoutineBase::Release(root);
            roots[i] = nullptr;
        }
    }
    firstFreeHint = 0;
}

}  // namespace Orn::Tasks
