#pragma once
// Deep invariant walks of the task runtime (every routine, holder and resumer of the pools, every
// manager's root list) and the accessor through which tests read the runtime's private state.
//
// The walks are compiled in every build but only run by themselves in a validation build
// (ORN_VALIDATE=1): after every outermost step and after each manager operation, when no step is
// on the stack. A broken invariant is a fault of the runtime or of code that corrupted it; the
// walk writes the invariant's name to stderr and aborts.
#include <cstdint>
#include <vector>

#include "shell/tasks/RoutineBase.h"

namespace Orn::Tasks {
class RoutineManager;
}

namespace Orn::Tasks::Internal {

#if defined(ORN_VALIDATE) && ORN_VALIDATE
inline constexpr bool kValidate = true;
#else
inline constexpr bool kValidate = false;
#endif

// Walks everything now; aborts naming the first broken invariant.
void ValidateRuntime();

// Marks a runtime operation in progress (a step, a release, a manager operation) in a validation
// build. Operations nest; lists are only guaranteed to be at rest when the outermost one ends,
// which is when the walk runs. ValidateRuntime() called by hand must be called outside any step.
class RuntimeOperation {
public:
    RuntimeOperation();
    ~RuntimeOperation();
    RuntimeOperation(const RuntimeOperation&) = delete;
    RuntimeOperation& operator=(const RuntimeOperation&) = delete;
};

// Read access for tests, and the few writes with which a test corrupts a routine to show that the
// walk notices.
struct TaskRuntimeAccess {
    static const TypedPool<RoutineBase>& RoutinePool() { return RoutineBase::pool; }
    static const TypedPool<RoutineBase::IStateMachineRef>& StateMachinePool() {
        return RoutineBase::stateMachinePool;
    }
    static const TypedPool<IResumerBase>& ResumerPool() { return RoutineBase::resumerPool; }
    static std::uint64_t NextId() { return RoutineBase::nextId; }
    static int& Depth() { return RoutineBase::stepDepth; }
    static std::vector<RoutineBase*>& MutableChildren(RoutineBase& routine) { return routine.children; }
    static void SetParentPointer(RoutineBase& routine, RoutineBase* parent) { routine.parent = parent; }

    // For the walk.
    template <class I>
    static const auto& Owned(const TypedPool<I>& pool) {
        return pool.owned;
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

// Free in a normal build: nothing but the walk reads the nesting.
inline RuntimeOperation::RuntimeOperation() {
    if constexpr (kValidate) ++TaskRuntimeAccess::Depth();
}
inline RuntimeOperation::~RuntimeOperation() {
    if constexpr (kValidate) {
        if (--TaskRuntimeAccess::Depth() == 0) ValidateRuntime();
    }
}

}  // namespace Orn::Tasks::Internal
