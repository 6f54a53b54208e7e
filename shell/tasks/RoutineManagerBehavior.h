#pragma once
// A free-standing component that ticks its own RoutineManager, for code that wants its own task
// forest with its own stop handlers.
#include "engine/core/Component.h"
#include "shell/tasks/RoutineManager.h"

namespace Orn::Tasks {

class RoutineManagerBehavior : public engine::Component {
public:
    RoutineManager& Manager() { return routineManager; }

    void Run(CTask<> routine, RoutineBase::StopHandler onStop = {}) {
        routineManager.Run(routine, std::move(onStop));
    }
    CTaskHandle RunHandle(CTask<> routine, RoutineBase::StopHandler onStop = {}) {
        return routineManager.RunHandle(routine, std::move(onStop));
    }
    void StopAll() { routineManager.StopAll(); }

protected:
    void OnFrame() override { routineManager.Update(); }
    void OnAfterFrame() override { routineManager.Flush(); }
    void OnDestroy() override { routineManager.StopAll(); }

private:
    RoutineManager routineManager;
};

}  // namespace Orn::Tasks
