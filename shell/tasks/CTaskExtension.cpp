/*
 * Forwards tasks to the current CTaskMgr, looked up anew on each call, so a replaced or destroyed
 * manager is not used.
 */
#include "shell/tasks/CTaskExtension.h"

#include <stdexcept>

namespace Orn::Tasks {

namespace {
CTaskMgr& Manager() {
    if (!BaseMgr<CTaskMgr>::I) throw std::runtime_error("No task manager: CTaskMgr has not been created");
    return *BaseMgr<CTaskMgr>::I;
}
}  // namespace

void CTaskExtension::Run(CTask<> task) {
    Manager().Run(task);
}

CTaskHandle CTaskExtension::RunHandle(CTask<> task) {
    return Manager().RunHandle(task);
}

}  // namespace Orn::Tasks
