#pragma once
// Shared pieces of the task runtime suites: a fixture with a standalone routine manager ticked by
// hand, and probes that record what bodies did.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "shell/tasks/FrameAllocator.h"
#include "shell/tasks/Tasks.h"
#include "shell/tasks/detail/Validation.h"
#include "tests/support/engine/EngineFixture.h"

namespace Orn::Tasks::test {

using Runtime = Internal::TaskRuntimeAccess;

// Counts destructions, so a test can tell that a stopped coroutine's locals were destroyed.
struct LocalProbe {
    explicit LocalProbe(int& counter) : counter(&counter) {}
    LocalProbe(const LocalProbe&) = delete;
    ~LocalProbe() { ++*counter; }
    int* counter;
};

class TaskTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        baseRoutines = Runtime::RoutinePool().LiveCount();
        baseHolders = Runtime::StateMachinePool().LiveCount();
        baseFrames = Internal::FrameAllocator::LiveFrames();
    }
    void TearDown() override {
        manager.StopAll();
        EngineTest::TearDown();
        // Every test starts with empty free stacks, so that what one test left in the pools (the
        // stress tests leave millions) neither hides reuse nor slows the validation walks.
        RoutineBase::ClearPools();
    }

    // One frame of the standalone manager: due entries, sweep, then the swap.
    void Frame() {
        manager.Update();
        manager.Flush();
    }

    // Routines, holders and frames all back where the test started.
    void ExpectNothingLive() {
        EXPECT_EQ(Runtime::RoutinePool().LiveCount(), baseRoutines);
        EXPECT_EQ(Runtime::StateMachinePool().LiveCount(), baseHolders);
        EXPECT_EQ(Internal::FrameAllocator::LiveFrames(), baseFrames);
    }

    RoutineManager manager;
    engine::LogCapture log;
    std::int32_t baseRoutines = 0;
    std::int32_t baseHolders = 0;
    std::int64_t baseFrames = 0;
};

inline CTask<int> Value(int v) {
    co_return v;
}

inline CTask<> NextFrame(std::vector<std::string>& trace, std::string name) {
    trace.push_back(name + " start");
    co_await RoutineBase::WaitForNextFrame();
    trace.push_back(name + " end");
}

}  // namespace Orn::Tasks::test
