// Tasks driven by state machines that are not C++ coroutines (the way an interpreter presents its
// own asynchronous methods), and results that can only be moved.
#include <memory>

#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

// Suspends once per frame asked for. With frames = 0 it never suspends and finishes in the same
// step that starts it, which gives callers the path without a wait.
CTask<int> AfterFrames(int value, int frames) {
    for (int i = 0; i < frames; ++i) co_await RoutineBase::WaitForNextFrame();
    co_return value;
}

// What a compiler generates for
//     CTask<int> SumTwice(int frames) { int a = co_await AfterFrames(1, frames);
//                                        int b = co_await AfterFrames(2, 0); return a + b + bias; }
// written by hand against the builder operations: resume point, builder, one awaiter slot.
struct SumTwiceMachine {
    // Resume point: -1 while running or not yet begun, 0 while waiting for the first task, 1 while
    // waiting for the second, -2 once a result or an error was delivered.
    int state = -1;
    CTask<int> builder;
    // Serves both awaits in turn; the second task may overwrite it only after GetResult has taken
    // the first value.
    CTask<int> awaiter;
    int frames = 0;
    // Lives in the machine and not in MoveNext, because it must survive the return at the second
    // wait.
    int a = 0;
    // Both pointers lead to locals of the test, since the machine runs after SumTwice has returned
    // and its own local copy is gone.
    bool* failAfterFirst = nullptr;
    std::vector<std::string>* trace = nullptr;

    // Entered at the start and again after each wait, with state choosing where to go on. From -1
    // it runs from the top, from 0 it goes straight to the first result, and from 1 it skips both
    // blocks and takes the second. Each wait stores state before handing the machine over and
    // returns right after. The result is 1 + 2 = 3.
    void MoveNext() {
        try {
            if (state == -1) {
                trace->push_back("start");
                awaiter = AfterFrames(1, frames).GetAwaiter();
                if (!awaiter.IsCompleted()) {
                    state = 0;
                    builder.AwaitOnCompleted(awaiter, *this);
                    return;
                }
            }
            // True for 0, after a wait, and for -1, when the first task was already complete; only
            // 1 passes by.
            if (state <= 0) {
                state = -1;
                a = awaiter.GetResult();
                trace->push_back("first " + std::to_string(a));
                if (*failAfterFirst) throw std::runtime_error("machine failed");
                awaiter = AfterFrames(2, 0).GetAwaiter();
                if (!awaiter.IsCompleted()) {
                    state = 1;
                    builder.AwaitUnsafeOnCompleted(awaiter, *this);
                    return;
                }
            }
            state = -1;
            const int b = awaiter.GetResult();
            // Marked finished before the result is published, so that anything SetResult sets
            // going finds the machine done.
            state = -2;
            builder.SetResult(a + b);
        } catch (...) {
            // Errors from either GetResult and the deliberate throw above all end here and go to
            // the builder. EscapingMachine below covers the other way out.
            state = -2;
            builder.SetException(std::current_exception());
        }
    }
    void SetStateMachine(SumTwiceMachine*) {}
};

// The inputs and the builder must be in place before Start, which takes the machine as it stands.
// Start does not enter MoveNext; that happens when the returned task is awaited.
CTask<int> SumTwice(int frames, bool* failAfterFirst, std::vector<std::string>* trace) {
    SumTwiceMachine machine;
    machine.frames = frames;
    machine.failAfterFirst = failAfterFirst;
    machine.trace = trace;
    machine.builder = CTask<int>::Create();
    machine.builder.Start(machine);
    return machine.builder.Task();
}

TEST_F(TaskTest, HandWrittenStateMachineFollowsTheTaskProtocol) {
    // With 0 frames the result is there before any Frame call; with 2 the machine has to be
    // suspended and resumed.
    for (int frames : {0, 2}) {
        SCOPED_TRACE(frames);
        bool fail = false;
        std::vector<std::string> trace;
        int result = -1;
        CTask<int> made;
        auto body = [&]() -> CTask<> {
            // Made inside the body because a task takes its parent from the routine running at
            // that moment.
            made = SumTwice(frames, &fail, &trace);
            EXPECT_TRUE(trace.empty()) << "creating the task runs none of the machine";
            EXPECT_EQ(made.Base()->GetParent(), RoutineBase::Current());
            result = co_await made;
        };
        manager.Run(body());
        // Run steps the body outside an update. Flush makes the wait registered there due in the
        // very next Frame; without it one more would be needed.
        manager.Flush();
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(result, -1);
            Frame();
        }
        EXPECT_EQ(result, 3);
        EXPECT_EQ(trace, (std::vector<std::string>{"start", "first 1"}));
        Frame();
        ExpectNothingLive();
    }
}

TEST_F(TaskTest, HandWrittenStateMachineErrorStopsItsTree) {
    bool fail = true;
    std::vector<std::string> trace;
    bool resumed = false;
    auto body = [&]() -> CTask<> {
        co_await SumTwice(1, &fail, &trace);
        resumed = true;
    };
    manager.Run(body());
    manager.Flush();
    // The first task finishes here, so the machine throws in a resumed step and not in its first
    // one.
    Frame();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "machine failed"));
    Frame();
    ExpectNothingLive();
}

// An interpreter's adaptor may let an error out of MoveNext instead of calling SetException.
struct EscapingMachine {
    void MoveNext() { throw std::runtime_error("escaped the machine"); }
};

TEST_F(TaskTest, ErrorEscapingMoveNextStopsTheTreeLikeSetException) {
    bool resumed = false;
    auto body = [&]() -> CTask<> {
        CTask<> task = CTask<>::Create();
        // The machine is a temporary, so the task must keep its own copy for the await below. No
        // wait comes before the throw, so the error is already logged when Run returns.
        task.Start(EscapingMachine{});
        co_await task;
        resumed = true;
    };
    manager.Run(body());
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "escaped the machine"));
    Frame();
    ExpectNothingLive();
}

// An interpreter keeps its coroutine in an object of its own; the holder refers to it.
struct SharedMachine {
    CTask<> builder;
    int resumes = 0;
    bool waiting = false;
    // The first entry waits for a frame and the second delivers the result, so a complete run
    // counts two resumes.
    void MoveNext() {
        ++resumes;
        if (!waiting) {
            waiting = true;
            CTask<> next = RoutineBase::WaitForNextFrame();
            builder.AwaitOnCompleted(next, *this);
            return;
        }
        builder.SetResult();
    }
};

TEST_F(TaskTest, StateMachineHeldByReferenceIsReleasedWithItsHolder) {
    auto machine = std::make_shared<SharedMachine>();
    auto body = [&]() -> CTask<> {
        machine->builder = CTask<>::Create();
        {
            // This reference ends with the block, so the count of 2 checked below is the test's
            // pointer plus the one in the holder. It also shows that SetStateMachine adds no
            // further reference.
            std::shared_ptr<SharedMachine> ref = machine;
            machine->builder.Start(ref);
            machine->builder.SetStateMachine(ref);
        }
        co_await machine->builder.Task();
    };
    manager.Run(body());
    EXPECT_EQ(machine->resumes, 1);
    EXPECT_EQ(machine.use_count(), 2) << "the holder keeps a reference while the task lives";
    manager.Flush();
    Frame();
    EXPECT_EQ(machine->resumes, 2);
    Frame();
    // The holder went when the finished task was recycled in the last frame, leaving the test as
    // sole owner.
    EXPECT_EQ(machine.use_count(), 1);
    ExpectNothingLive();
}

// ---- results are moved out, never copied

struct CopyCounter {
    // Shared by all instances, so a test must zero it first. Moves are defaulted and not counted,
    // so any other value than zero means a result was copied on its way.
    static inline int copies = 0;
    int value = 0;
    CopyCounter() = default;
    explicit CopyCounter(int v) : value(v) {}
    CopyCounter(const CopyCounter& o) : value(o.value) { ++copies; }
    CopyCounter& operator=(const CopyCounter& o) {
        value = o.value;
        ++copies;
        return *this;
    }
    CopyCounter(CopyCounter&&) = default;
    CopyCounter& operator=(CopyCounter&&) = default;
};

// A unique_ptr cannot be copied, so a copy anywhere along the result's path would already fail to
// compile.
CTask<std::unique_ptr<int>> MakeBox(int v, int frames) {
    for (int i = 0; i < frames; ++i) co_await RoutineBase::WaitForNextFrame();
    co_return std::make_unique<int>(v);
}

CTask<CopyCounter> MakeCounted(int v) {
    co_await RoutineBase::WaitForNextFrame();
    co_return CopyCounter(v);
}

TEST_F(TaskTest, MoveOnlyResultsPassThroughAwaitsCombinatorsAndResumers) {
    IResumer<std::unique_ptr<int>>* resumer = RoutineBase::GetResumer<std::unique_ptr<int>>();
    int sum = 0;
    auto body = [&]() -> CTask<> {
        std::unique_ptr<int> one = co_await MakeBox(1, 0);
        CTask<std::unique_ptr<int>> two = MakeBox(2, 1);
        // A named task can be awaited again and must keep its result. Moving it into the await
        // allows the value to be taken out.
        std::unique_ptr<int> twoValue = co_await std::move(two);
        auto all = RoutineBase::WaitForAll({MakeBox(3, 1), MakeBox(4, 0)});
        std::vector<std::unique_ptr<int>> both = co_await std::move(all);
        // MakeBox(6, 1) finishes a frame before MakeBox(5, 2), so the value 6 wins and the 5 never
        // enters the sum.
        auto any = RoutineBase::WaitForAny({MakeBox(5, 2), MakeBox(6, 1)});
        std::unique_ptr<int> first = co_await std::move(any);
        std::unique_ptr<int> resumed = co_await resumer;
        sum = *one + *twoValue + *both[0] + *both[1] + *first + *resumed;
    };
    manager.Run(body());
    manager.Flush();
    for (int i = 0; i < 4; ++i) Frame();
    // The body is waiting on the resumer by now. Resume runs the rest of it on the spot, so the
    // sum, 23, can be checked without another frame.
    resumer->Resume(std::make_unique<int>(7));
    EXPECT_EQ(sum, 1 + 2 + 3 + 4 + 6 + 7);
    // Given back only after the body has taken its value, because the pool may hand the same
    // object out again.
    RoutineBase::ReleaseResumer(resumer);
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, AwaitingATemporaryMovesItsResultOut) {
    CopyCounter::copies = 0;
    int value = 0;
    auto body = [&]() -> CTask<> {
        CopyCounter got = co_await MakeCounted(5);
        auto all = RoutineBase::WaitForAll({MakeCounted(1), MakeCounted(2)});
        std::vector<CopyCounter> both = co_await std::move(all);
        value = got.value + both[0].value + both[1].value;
    };
    manager.Run(body());
    manager.Flush();
    // One frame serves the first await and another serves both tasks of WaitForAll, which wait
    // side by side. The values add up to 5 + 1 + 2 = 8.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(value, 8);
    EXPECT_EQ(CopyCounter::copies, 0);
    ExpectNothingLive();
}

}  // namespace
}  // namespace Orn::Tasks::test
