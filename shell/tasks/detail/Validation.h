#pragma once
// Deep invariant walks of the task runtime (every routine, holder and resumer of the pools, every
// manager's root list) and the accessor through which tests read the runtime's private state.
// ValidateRuntime() and the operation marks that run it are in detail/RuntimeOperation.h.
//
// The walks are compiled in every build but only run by themselves in a validation build
// (ORN_VALIDATE=1): after every outermost step and after each manager operation, when no step is
// on the stack. A broken invariant is a fault of the runtime or of code that corrupted it; the
// walk writes the invariant's name to stderr and aborts.
#include <cstdint>
#include <vector>

#include "shell/tasks/RoutineBase.h"
#include "shell/tasks/detail/RuntimeOperation.h"

namespace Orn::Tasks {
class RoutineManager;
}

namespace Orn::Tasks::Internal {

// Read access for tests, and the few writes with which a test corrupts a routine to show that the
// walk notices.
struct TaskRuntimeAccess {
    static const TypedPool<RoutineBase>& RoutinePool() { return RoutineBase::pool; }
    static const TypedPool<RoutineBase::IStateMachineRef>& StateMachinePool() {
        return RoutineBase::stateMachinePool;
    }
    static const TypedPool<IResumerBase>& ResumerPool() { return RoutineBase::resumerPool; }
    static std::uint64_t NextId() { return RoutineBase::nextId; }
    static ChildList& MutableChildren(RoutineBase& routine) { return routine.children; }
    static void SetParentPointer(RoutineBase& routine, RoutineBase* parent) { routine.parent = parent; }

    // For the walk.
    template <class I>
    static const auto& Made(const TypedPool<I>& pool) {
        return pool.made;
    }
    template <class I>
    static const auto& FreeStacks(const TypedPool<I>& pool) {
        return pool.pools;
    }
    template <class I>
    static std::size_t Forgotten(const TypedPool<I>& pool) {
        return pool.forgotten;
    }
    static bool IsFree(const Pooled& object) { return object.pooledFree; }
    static void ValidateRoutine(const RoutineBase& routine);
    static void ValidateTree(const RoutineBase& routine, int depth);
    static void ValidateManagers();
    static void ValidateStack();
};

}  // namespace Orn::Tasks::Internal
