#pragma once
// An asynchronous operation that a test finishes by hand. Use it through std::shared_ptr, as the
// engine's own operations are.
#include "engine/core/AsyncOperation.h"

namespace engine::test {

class ManualAsyncOperation : public AsyncOperation {
public:
    void SetProgress(float value) { AsyncOperation::SetProgress(value); }
    // Completes the operation and raises its completion event (once; later calls do nothing).
    void Finish() { Complete(); }
};

}  // namespace engine::test
