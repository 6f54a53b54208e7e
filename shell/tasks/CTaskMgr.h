#pragma once
// The shell's task manager: a RoutineManager ticked by the frame loop. Roots run through it get
// the default stop handler (errors go to the engine log as exceptions).
#include "shell/tasks/BaseMgr.h"
#include "shell/tasks/RoutineManager.h"

namespace Orn {

class CTaskMgr : public BaseMgr<CTaskMgr> {
public:
    void Run(Tasks::CTask<> routine) { routineManager.Run(routine, {}); }
    Tasks::CTaskHandle RunHandle(Tasks::CTask<> routine) { return routineManager.RunHandle(routine, {}); }
    void StopAll() { routineManager.StopAll(); }

    Tasks::RoutineManager& GetRoutineManager() { return routineManager; }

protected:
    void OnFrame() override { routineManager.Update(); }
    void OnAfterFrame() override { routineManager.Flush(); }
    void OnDestroy() override { StopAll(); }

private:
    Tasks::RoutineManager routineManager;
};

}  // namespace Orn
