/*
 * Checks in which step or frame each kind of wait lets its awaiting body go on, and that a stopped
 * wait cannot be woken later. Bodies write flags, counters or results into locals of the test,
 * which then advances frames by hand and compares. Clock, condition and operation waits go through
 * CTaskExtension and StepFrames, while resumers and combinators use the fixture's own manager and
 * Frame. Either way, a next-frame wait registered outside a frame only becomes due with the first
 * swap and resumes one frame later, so a wait of n frames needs n + 1 of them.
 */
#include <algorithm>

#include "engine/core/CustomWait.h"
#include "engine/core/Time.h"
#include "tests/shell/tasks/TaskTestSupport.h"
#include "tests/support/engine/ManualAsyncOperation.h"

namespace Orn::Tasks::test {
namespace {

// Waits that read the engine clocks run under the shell's task manager on the frame loop.
class WaitTest : public TaskTest {
protected:
    // The base SetUp comes first, so its live counts are taken before the manager exists.
    // CTaskExtension::Run throws without a CTaskMgr, so one is made for each test.
    void SetUp() override {
        TaskTest::SetUp();
        mgr = CTaskMgr::Create();
    }
    CTaskMgr* mgr = nullptr;
};

TEST_F(WaitTest, NonPositiveSecondsFinishInFirstStep) {
    for (float seconds : {0.0f, -1.0f, -0.001f}) {
        bool done = false;
        // A coroutine lambda's captures live in the closure and not in the coroutine frame, so the
        // closure is a named local that outlives the task. A temporary lambda would leave the
        // resumed body with dangling captures.
        auto body = [&]() -> CTask<> {
            co_await RoutineBase::WaitForSeconds(seconds);
            done = true;
        };
        CTaskExtension::Run(body());
        // Checked before any frame is stepped, so the wait has to finish inside Run.
        EXPECT_TRUE(done) << seconds;
    }
}

TEST_F(WaitTest, SecondsFinishInFirstFrameStartingAtOrAfterEnd) {
    StepFrames(10, 1.0f);  // frame time 10
    ASSERT_FLOAT_EQ(engine::Time::GetTime(), 10.0f);
    float finishedAt = -1;
    auto body = [&]() -> CTask<> {
        co_await RoutineBase::WaitForSeconds(1.0f);
        finishedAt = engine::Time::GetTime();
    };
    CTaskExtension::Run(body());
    // The wait ends at 10 + 1 = 11. Frames start at 10.25, 10.5, 10.75 and 11, all exact as
    // floats, so the fourth one ends it at exactly 11. The limit of 8 turns a wait that never ends
    // into a failed check, with finishedAt still -1.
    for (int i = 0; i < 8 && finishedAt < 0; ++i) StepFrames(1, 0.25f);
    EXPECT_FLOAT_EQ(finishedAt, 11.0f);
}

TEST_F(WaitTest, UnscaledSecondsIgnoreTimeScaleZero) {
    StepFrames(1, 0.5f);
    engine::Time::SetTimeScale(0.0f);
    bool scaledDone = false, unscaledDone = false;
    auto scaled = [&]() -> CTask<> {
        co_await RoutineBase::WaitForSeconds(1.0f);
        scaledDone = true;
    };
    auto unscaled = [&]() -> CTask<> {
        co_await RoutineBase::WaitForSeconds(1.0f, true);
        unscaledDone = true;
    };
    CTaskExtension::Run(scaled());
    CTaskExtension::Run(unscaled());
    // Six frames of 0.25 make 1.5 unscaled seconds, enough for the one-second wait, while the
    // scaled clock stands still. The same six frames at scale 1 then finish the scaled wait.
    StepFrames(6, 0.25f);
    EXPECT_TRUE(unscaledDone);
    EXPECT_FALSE(scaledDone);
    engine::Time::SetTimeScale(1.0f);
    StepFrames(6, 0.25f);
    EXPECT_TRUE(scaledDone);
}

TEST_F(WaitTest, WaitUntilChecksFirstStepThenOncePerFrame) {
    int calls = 0;
    bool done = false;
    auto body = [&](int needed) -> CTask<> {
        // The condition refers to needed, a parameter kept in the coroutine frame, so it stays
        // valid across the polls.
        co_await RoutineBase::WaitUntil([&] { return ++calls >= needed; });
        done = true;
    };
    CTaskExtension::Run(body(1));
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, 1);

    // With 3 needed, the first step makes call 1 inside Run, the second frame makes call 2 and the
    // third frame makes call 3, which ends the wait.
    calls = 0;
    done = false;
    CTaskExtension::Run(body(3));
    EXPECT_EQ(calls, 1);
    StepFrames(2);  // run outside a frame: the first poll comes one frame later
    EXPECT_EQ(calls, 2);
    StepFrames(1);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(done);
}

TEST_F(WaitTest, ConditionErrorStopsTheTree) {
    bool after = false;
    auto body = [&]() -> CTask<> {
        // The condition throws in its first poll, inside Run. Run itself returns normally: with no
        // stop handler given, the error goes to the log and the awaiting body never continues.
        co_await RoutineBase::WaitUntil([]() -> bool { throw std::runtime_error("bad condition"); });
        after = true;
    };
    CTaskExtension::Run(body());
    EXPECT_FALSE(after);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "bad condition"));
}

struct Countdown : engine::CustomWait {
    int left;
    explicit Countdown(int n) : left(n) {}
    // The count drops on each poll, so Countdown(2) answers true, true, false and its third poll
    // ends the wait.
    bool KeepWaiting() override { return left-- > 0; }
};

TEST_F(WaitTest, CustomWaitPollsOncePerFrameAndCanBeAwaitedDirectly) {
    Countdown countdown(2);
    bool done = false;
    auto body = [&]() -> CTask<> {
        co_await countdown;
        done = true;
    };
    CTaskExtension::Run(body());
    StepFrames(2);
    EXPECT_FALSE(done);
    StepFrames(1);
    EXPECT_TRUE(done);
}

TEST_F(WaitTest, AsyncOperationResumesInsideItsCompletionEvent) {
    auto op = std::make_shared<engine::test::ManualAsyncOperation>();
    bool done = false;
    auto body = [&]() -> CTask<> {
        co_await std::shared_ptr<engine::AsyncOperation>(op);
        done = true;
    };
    CTaskExtension::Run(body());
    // Counted after Run, when the pending wait already holds its resumer, so giving it back shows
    // as one less.
    const auto resumersLive = Runtime::ResumerPool().LiveCount();
    StepFrames(3);
    EXPECT_FALSE(done);
    // No frame is stepped between this call and the check, so the body has to continue inside
    // Finish.
    op->Finish();
    EXPECT_TRUE(done);
    EXPECT_EQ(Runtime::ResumerPool().LiveCount(), resumersLive - 1) << "the resumer went back";
}

TEST_F(WaitTest, AlreadyDoneOperationFinishesWithoutResumer) {
    auto op = std::make_shared<engine::test::ManualAsyncOperation>();
    // Finished before anything listens, so the wait has to look at the operation's state: waiting
    // for the completion event would hang.
    op->Finish();
    const auto resumersLive = Runtime::ResumerPool().LiveCount();
    bool done = false;
    auto body = [&]() -> CTask<> {
        co_await RoutineBase::WaitForAsyncOperation(op);
        done = true;
    };
    CTaskExtension::Run(body());
    EXPECT_TRUE(done);
    EXPECT_EQ(Runtime::ResumerPool().LiveCount(), resumersLive);
}

TEST_F(WaitTest, OperationCompletingAfterWaitWasStoppedDoesNothing) {
    auto op = std::make_shared<engine::test::ManualAsyncOperation>();
    bool done = false;
    auto body = [&]() -> CTask<> {
        co_await RoutineBase::WaitForAsyncOperation(op);
        done = true;
    };
    CTaskHandle handle = CTaskExtension::RunHandle(body());
    handle.Stop();
    StepFrames(1);
    // Started after the stopped wait was given back, so it may reuse that wait's pooled routine.
    // The late completion must not wake it through the old reference.
    CTaskHandle other = CTaskExtension::RunHandle(RoutineBase::WaitForSeconds(100));
    op->Finish();
    EXPECT_FALSE(done);
    EXPECT_FALSE(other.IsDead());
    other.Stop();
}

// ---- resumers

TEST_F(TaskTest, ResumerTriggeredBeforeAwaitCompletesAtOnce) {
    IResumer<>* resumer = RoutineBase::GetResumer();
    // The cast to the pooled type gives access to WasResumed, which remembers a trigger that came
    // with nobody waiting.
    auto* pooled = static_cast<Internal::Resumer<>*>(resumer);
    int stage = 0;
    auto body = [&]() -> CTask<> {
        co_await resumer;
        stage = 1;
        co_await resumer;  // the double trigger was remembered once only
        stage = 2;
    };
    resumer->Resume();
    resumer->Resume();
    EXPECT_TRUE(pooled->WasResumed);
    manager.Run(body());
    // The first await used up the remembered trigger and the second one suspended. A trigger
    // counted twice, or a flag left set, would have taken stage to 2 already.
    EXPECT_EQ(stage, 1);
    EXPECT_FALSE(pooled->WasResumed);
    resumer->Resume();
    EXPECT_EQ(stage, 2);
    RoutineBase::ReleaseResumer(resumer);
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, TypedResumerDeliversValueBeforeAndAfterAwait) {
    IResumer<std::string>* resumer = RoutineBase::GetResumer<std::string>();
    std::vector<std::string> got;
    auto body = [&]() -> CTask<> {
        got.push_back(co_await RoutineBase::WaitForResumer(resumer));
        got.push_back(co_await resumer);
    };
    // Nobody waits yet, so the value is kept for the first await. The second await is pending when
    // "late" arrives and gets it directly, without a frame in between.
    resumer->Resume("early");
    manager.Run(body());
    resumer->Resume("late");
    EXPECT_EQ(got, (std::vector<std::string>{"early", "late"}));
    RoutineBase::ReleaseResumer(resumer);
}

TEST_F(TaskTest, ResumerTriggeredAfterStopDoesNothing) {
    IResumer<int>* resumer = RoutineBase::GetResumer<int>();
    bool resumed = false;
    auto body = [&]() -> CTask<> {
        co_await resumer;
        resumed = true;
    };
    CTaskHandle handle = manager.RunHandle(body());
    handle.Stop();
    Frame();
    // Waits on a resumer of its own, so the old one could end it only through a routine reused
    // from the stopped task.
    CTaskHandle unrelated = manager.RunHandle(RoutineBase::WaitForResumer(RoutineBase::GetResumer()));
    resumer->Resume(5);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(unrelated.IsDead());
}

// Implements the interface without coming from GetResumer. Awaiting it must raise an error, since
// its empty Resume could never wake the body.
struct ForeignResumer : IResumer<> {
    void Resume() override {}
    void Reset() override {}
};

TEST_F(TaskTest, AwaitingForeignResumerRaises) {
    ForeignResumer foreign;
    bool after = false;
    auto body = [&]() -> CTask<> {
        co_await static_cast<IResumer<>*>(&foreign);
        after = true;
    };
    manager.Run(body());
    EXPECT_FALSE(after);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "GetResumer"));
}

// ---- combinators

CTask<int> ValueAfterFrames(int value, int frames) {
    for (int i = 0; i < frames; ++i) co_await RoutineBase::WaitForNextFrame();
    co_return value;
}

TEST_F(TaskTest, WaitForAllKeepsInputOrderWhateverTheFinishOrder) {
    std::vector<int> results;
    // The children need 3, 1 and 2 frames, so they finish in the order 2, 3, 1 while the results
    // must read 1, 2, 3.
    auto body = [&]() -> CTask<> {
        // A brace list cannot sit inside a co_await expression with GCC 12; name the wait first.
        auto all =
            RoutineBase::WaitForAll({ValueAfterFrames(1, 3), ValueAfterFrames(2, 1), ValueAfterFrames(3, 2)});
        results = co_await all;
    };
    manager.Run(body());
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(results, (std::vector<int>{1, 2, 3}));
    Frame();
    ExpectNothingLive();
}

// The waits are moved one by one out of a caller's list that holds other children before and
// after them; the results keep the input order and the caller keeps the others, in order.
TEST_F(TaskTest, WaitForAllTakesItsTasksFromTheMiddleOfALongList) {
    constexpr int kTasks = 50;
    std::vector<int> results;
    std::vector<RoutineBase*> left;
    auto body = [&]() -> CTask<> {
        CTask<int> before = Value(-1);
        std::vector<CTask<int>> tasks;
        // The frame counts cycle through 1, 2, 3 (i = 1 gives 1 + 7 % 3 = 2), so finish order
        // differs from input order. Four Frames cover the longest: one for the swap and three
        // waits.
        for (int i = 0; i < kTasks; ++i) tasks.push_back(ValueAfterFrames(i, 1 + (i * 7) % 3));
        CTask<int> after = Value(-2);
        CTask<std::vector<int>> all = RoutineBase::WaitForAll(tasks);
        // Tasks made in a body become children of its routine. WaitForAll has to take its fifty
        // out from between before and after, and is itself listed last. Those two are never
        // awaited, and the final live check covers them too.
        const auto listed = RoutineBase::Current()->GetChildren();
        left.assign(listed.begin(), listed.end());
        EXPECT_EQ(left, (std::vector<RoutineBase*>{before.Base(), after.Base(), all.Base()}));
        results = co_await all;
    };
    manager.Run(body());
    for (int i = 0; i < 4; ++i) Frame();
    std::vector<int> expected(kTasks);
    for (int i = 0; i < kTasks; ++i) expected[i] = i;
    EXPECT_EQ(results, expected);
    Frame();
    ExpectNothingLive();
}

CTask<> AfterFrames(int frames) {
    for (int i = 0; i < frames; ++i) co_await RoutineBase::WaitForNextFrame();
}

// The wait remembers how many leading children it found finished; it must still notice a child
// behind an unfinished one and end in the very frame the last child does, in whatever order. A
// lone wait as long as the longest child, started alongside, marks that frame.
TEST_F(TaskTest, WaitForAllEndsInTheFrameItsLastChildFinishes) {
    // In the first order the finished prefix grows by one each frame. In the second the first
    // child is the last to finish, so the prefix stays empty until the end. The next two mix both
    // cases, and the last finishes all children together.
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4}, {4, 3, 2, 1}, {4, 1, 2, 3}, {2, 4, 1, 3}, {2, 2, 2}};
    for (const auto& frames : orders) {
        const int last = *std::max_element(frames.begin(), frames.end());
        bool done = false, lone = false;
        auto body = [&]() -> CTask<> {
            std::vector<CTask<>> children;
            for (int f : frames) children.push_back(AfterFrames(f));
            co_await RoutineBase::WaitForAll(std::span<const CTask<>>(children));
            done = true;
        };
        auto reference = [&]() -> CTask<> {
            co_await AfterFrames(last);
            lone = true;
        };
        manager.Run(reference());
        manager.Run(body());
        // The extra round is for the first swap: with last = 4, both flags must turn true in round
        // 5 and agree in each earlier one.
        for (int frame = 1; frame <= last + 1; ++frame) {
            Frame();
            EXPECT_EQ(done, lone) << "frame " << frame << " of " << last;
        }
        EXPECT_TRUE(done);
        Frame();
        ExpectNothingLive();
    }
}

TEST_F(TaskTest, WaitForAllAndAnyOverNothingFinishAtOnce) {
    bool all = false, any = false;
    // Starts at -1, so the 0 expected below shows that an empty typed wait delivered a default
    // value.
    int anyValue = -1;
    auto body = [&]() -> CTask<> {
        co_await RoutineBase::WaitForAll(std::span<const CTask<>>());
        all = (co_await RoutineBase::WaitForAll(std::vector<CTask<int>>{})).empty();
        co_await RoutineBase::WaitForAny(std::span<const CTask<>>());
        anyValue = co_await RoutineBase::WaitForAny(std::vector<CTask<int>>{});
        any = true;
    };
    manager.Run(body());
    EXPECT_TRUE(all);
    EXPECT_TRUE(any);
    EXPECT_EQ(anyValue, 0);
}

TEST_F(TaskTest, WaitForAnyStopsLosersAndNeverStartsTheRest) {
    int firstProgress = 0, thirdStarted = 0;
    auto slow = [&]() -> CTask<int> {
        ++firstProgress;
        co_await RoutineBase::WaitForNextFrame();
        ++firstProgress;
        co_return 1;
    };
    auto third = [&]() -> CTask<int> {
        ++thirdStarted;
        co_return 3;
    };
    int winner = 0;
    auto body = [&]() -> CTask<> {
        // Children start in list order: slow suspends, Value(2) finishes in its first step and
        // wins, and third is never started.
        auto any = RoutineBase::WaitForAny({slow(), Value(2), third()});
        winner = co_await any;
    };
    manager.Run(body());
    EXPECT_EQ(winner, 2);
    // Gives the stopped loser's next-frame entry time to come due. It must be dropped, or
    // firstProgress would reach 2.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(firstProgress, 1);
    EXPECT_EQ(thirdStarted, 0);
    ExpectNothingLive();
}

TEST_F(TaskTest, WaitForAnyFinishesWithFirstToFinishLater) {
    int winner = 0;
    auto body = [&]() -> CTask<> {
        std::vector<CTask<int>> racers{ValueAfterFrames(1, 3), ValueAfterFrames(2, 1)};
        winner = co_await RoutineBase::WaitForAny(racers);
    };
    manager.Run(body());
    // The second racer wins in the second Frame. The fourth is where the loser would have
    // finished, so it must not replace the result.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(winner, 2);
    ExpectNothingLive();
}

TEST_F(TaskTest, UntypedCombinatorsOverMixedTasks) {
    bool done = false;
    auto body = [&]() -> CTask<> {
        CTask<int> a = ValueAfterFrames(1, 2);
        CTask<> b = RoutineBase::WaitForNextFrame();
        // Base pointers let tasks with different result types share one wait, which then delivers
        // no values.
        auto all = RoutineBase::WaitForAll({a.Base(), b.Base()});
        co_await all;
        done = true;
    };
    manager.Run(body());
    Frame();
    Frame();  // b finishes here, a needs one more frame
    EXPECT_FALSE(done);
    Frame();
    EXPECT_TRUE(done);
}

TEST_F(TaskTest, ErrorInChildFirstStepEndsCombinatorTree) {
    int laterStarted = 0;
    auto failing = []() -> CTask<int> {
        throw std::runtime_error("first step failed");
        // This co_return makes the lambda a coroutine. Without it the throw would leave at the
        // call, before there is a task to fail.
        co_return 0;
    };
    auto later = [&]() -> CTask<int> {
        ++laterStarted;
        co_return 1;
    };
    auto body = [&]() -> CTask<> {
        std::vector<CTask<int>> tasks{failing(), later()};
        co_await RoutineBase::WaitForAll(tasks);
    };
    manager.Run(body());
    EXPECT_EQ(laterStarted, 0);
    // The error passes from the child through the combinator to the root, yet it must be logged
    // only once.
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1u);
    Frame();
    ExpectNothingLive();
}

}  // namespace
}  // namespace Orn::Tasks::test
