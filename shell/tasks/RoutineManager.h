#pragma once
// The per-frame scheduler of one forest of task trees.
//
// Routines advance only when something resumes them; the manager resumes the ones that asked for
// the next frame (Update) and gives every root an owner, a stop handler and a slot where its
// finished root is recycled. Update resumes the entries due this frame; Flush, after all updates,
// makes the entries registered since the last swap due in the next frame. Main thread only.
#include <cstdint>
#include <vector>

#include "shell/tasks/CTaskHandle.h"
#include "shell/tasks/Resumer.h"

namespace Orn::Tasks {

class RoutineManager {
public:
    RoutineManager() = default;
    RoutineManager(const RoutineManager&) = delete;
    RoutineManager& operator=(const RoutineManager&) = delete;
    // Stops every root still held.
    ~RoutineManager() { StopAll(); }

    // Makes the task a root (detached from any parent) and steps it at once, so its body runs up
    // to its first suspension inside this call. An empty handler means the default one, which
    // writes an error to the engine log as an exception.
    void Run(CTask<> task, RoutineBase::StopHandler onStop = {});
    // Run, then a handle made after that first step (dead at once if the task finished in it).
    CTaskHandle RunHandle(CTask<> task, RoutineBase::StopHandler onStop = {});
    void Update();
    void Flush();
    // Recycles every root; each stop handler hears no error. Next-frame entries stay and are
    // dropped when they come due, as their ids no longer match.
    void StopAll();
    void AddNextFrameResumer(const Internal::LightResumer& resumer) { pendingNextFrameResumers.push_back(resumer); }

    // For tests and diagnostics.
    const std::vector<Internal::TaskRoutine<void>*>& Roots() const { return roots; }
    std::int32_t MaxRoot() const { return maxRoot; }

private:
    static void DefaultOnStop(std::exception_ptr error);

    std::vector<Internal::LightResumer> nextFrameResumers;
    std::vector<Internal::LightResumer> pendingNextFrameResumers;
    std::vector<Internal::TaskRoutine<void>*> roots;
    std::int32_t maxRoot = -1;
    // No slot below this index is empty; keeps Run from rescanning the full slots from 0.
    std::size_t firstFreeHint = 0;
};

}  // namespace Orn::Tasks
