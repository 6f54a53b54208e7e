#pragma once
// Shortcuts that run a task as a root of the shell's task manager (CTaskMgr::I).
#include "shell/tasks/CTaskMgr.h"

namespace Orn::Tasks {

class CTaskExtension {
public:
    // Raise an error when no task manager has been created.
    static void Run(CTask<> task);
    static CTaskHandle RunHandle(CTask<> task);
};

}  // namespace Orn::Tasks
