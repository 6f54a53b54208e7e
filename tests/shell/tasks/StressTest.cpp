#include <cstdint>
#include <cstdio>

#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

[[gnu::noinline]] std::uintptr_t StackHere() {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

struct StackRange {
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    void Mark(std::uintptr_t at) {
        low = std::min(low, at);
        high = std::max(high, at);
    }
};

CTask<int> FinishesAtOnce(int value, StackRange* range) {
    range->Mark(StackHere());
    co_return value;
}

TEST_F(TaskTest, MillionAwaitsOfFinishedTasksKeepTheStackFlat) {
    constexpr int kAwaits = 1'000'000;
    StackRange childStack;
    std::int64_t sum = 0;
    bool done = false;
    auto body = [&]() -> CTask<> {
        for (int i = 0; i < kAwaits; ++i) {
            sum += co_await FinishesAtOnce(i & 7, &childStack);
            co_await RoutineBase::Continue();
        }
        done = true;
    };
    manager.Run(body());
    ASSERT_TRUE(done);
    std::int64_t expected = 0;
    for (int i = 0; i < kAwaits; ++i) expected += i & 7;
    EXPECT_EQ(sum, expected);
    // Every child ran at the same depth: nothing piled up on the stack between awaits.
    EXPECT_LT(childStack.high - childStack.low, 256u);
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, ThousandNestedTasksFinishFromOneNextFrameResume) {
    constexpr int kLevels = 1000;
    std::vector<std::uintptr_t> resumedAt(kLevels + 1, 0);
    std::function<CTask<int>(int)> chain = [&](int depth) -> CTask<int> {
        int value = 0;
        if (depth == 0) {
            co_await RoutineBase::WaitForNextFrame();
        } else {
            value = co_await chain(depth - 1) + 1;
        }
        resumedAt[depth] = StackHere();
        co_return value;
    };
    int result = -1;
    auto root = [&]() -> CTask<> { result = co_await chain(kLevels); };
    manager.Run(root());
    Frame();  // the swap makes the innermost wait due
    manager.Update();
    ASSERT_EQ(result, kLevels);
    // The resumption is synchronous: each level continues inside the step of the level below it,
    // unless the compiler turns the continuation call into a tail call (optimised builds do), in
    // which case the cost is zero.
    const double perLevel =
        static_cast<double>(static_cast<std::intptr_t>(resumedAt[0] - resumedAt[kLevels])) / kLevels;
    RecordProperty("stack_bytes_per_level", std::to_string(perLevel));
    std::printf("stack cost per nesting level: %.1f bytes\n", perLevel);
    EXPECT_GE(perLevel, 0.0);
    EXPECT_LT(perLevel, 4096.0);
    manager.Flush();
    Frame();
    ExpectNothingLive();
}

}  // namespace
}  // namespace Orn::Tasks::test
