#pragma once
// A caller's later grip on a task it ran: tells whether that incarnation is still alive and can
// stop it, without ever touching a reused routine object.
#include <cstdint>

#include "shell/tasks/CTask.h"

namespace Orn::Tasks {

class CTaskHandle {
public:
    CTaskHandle() = default;
    template <class T>
    explicit CTaskHandle(const CTask<T>& task) : id(task ? task.Id() : 0), routine(task.Base()) {}

    bool IsDead() const { return !routine || routine->Id() != id || routine->IsDead(); }
    // Stops the task and its subtree if it is still the incarnation this handle saw.
    void Stop() const {
        if (routine && routine->Id() == id) routine->Stop();
    }

    std::uint64_t id = 0;
    RoutineBase* routine = nullptr;
};

}  // namespace Orn::Tasks
