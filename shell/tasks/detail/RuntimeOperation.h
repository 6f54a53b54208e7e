#pragma once
// Marks a runtime operation in progress (a step, a release, a manager operation) in a validation
// build (ORN_VALIDATE=1). Operations nest; lists are only guaranteed to be at rest when the
// outermost one ends, which is when the deep walk of the runtime runs (detail/Validation.h).
// Free in a normal build: nothing but the walk reads the nesting.

namespace Orn::Tasks::Internal {

#if defined(ORN_VALIDATE) && ORN_VALIDATE
inline constexpr bool kValidate = true;
#else
inline constexpr bool kValidate = false;
#endif

// Walks everything now; aborts naming the first broken invariant. Called by hand, it must be
// called outside any step.
void ValidateRuntime();

// How many runtime operations are on the stack (validation builds only).
inline int runtimeOperationDepth = 0;

class RuntimeOperation {
public:
    RuntimeOperation() {
        if constexpr (kValidate) ++runtimeOperationDepth;
    }
    ~RuntimeOperation() {
        if constexpr (kValidate) {
            if (--runtimeOperationDepth == 0) ValidateRuntime();
        }
    }
    RuntimeOperation(const RuntimeOperation&) = delete;
    RuntimeOperation& operator=(const RuntimeOperation&) = delete;
};

}  // namespace Orn::Tasks::Internal
