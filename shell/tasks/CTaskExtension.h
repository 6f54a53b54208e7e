#pragma once
// Shortcuts that run a task as a root of the shell's task manager (CTaskMgr::I).
#include "shell/tasks/CTaskMgr.h"
#include "shell/tasks/Waits.h"

namespace Orn::Tasks {

class CTaskExtension {
public:
    // Raise an error when no task manager has been created.
    static void Run(CTask<> task);
    static CTaskHandle RunHandle(CTask<> task);

    // A bundle-loader operation (anything with IsDone()) as an awaiter: the polling wait, already
    // started, as a child of the routine being stepped. `co_await operation` does the same.
    template <Internal::PolledOperation Operation>
    static CTask<> GetAwaiter(std::shared_ptr<Operation> loadOperation) {
        return Internal::AwaitLoadOperation(std::move(loadOperation));
    }
};

}  // namespace Orn::Tasks
