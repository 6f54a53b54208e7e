// References that outlive the call that made them: kept tasks, promises and the stepping stack of
// a body whose routine was recycled and reused while the body was still on the stack.
#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

CTask<> WaitFrames(int n) {
    for (int i = 0; i < n; ++i) co_await RoutineBase::WaitForNextFrame();
}

CTask<> CountedFrames(int n, int* steps) {
    for (int i = 0; i < n; ++i) {
        ++*steps;
        co_await RoutineBase::WaitForNextFrame();
    }
}

enum class ProducerEnd { Return, Raise, WaitAgain };

// The producer signals the consumer's resumer and then carries on. The consumer continues inside
// that signal, its step recycles the producer (an unawaited child), and the code awaiting the
// consumer takes the producer's object for a new task that waits three frames. Whatever the
// producer's body does afterwards must not touch that new task.
class ProducerEndTest : public TaskTest, public ::testing::WithParamInterface<ProducerEnd> {};

TEST_P(ProducerEndTest, RecycledProducerDoesNotActOnTheTaskThatReusedItsObject) {
    IResumer<>* resumer = RoutineBase::GetResumer();
    IResumer<>* second = RoutineBase::GetResumer();
    RoutineBase* producerObject = nullptr;
    bool producerWentOn = false;
    auto producer = [&]() -> CTask<> {
        co_await RoutineBase::WaitForNextFrame();
        resumer->Resume();
        producerWentOn = true;
        switch (GetParam()) {
            case ProducerEnd::Return:
                co_return;
            case ProducerEnd::Raise:
                throw std::runtime_error("producer failed after its routine was recycled");
            case ProducerEnd::WaitAgain:
                co_await second;
                break;
        }
    };
    auto consumer = [&]() -> CTask<> {
        CTask<> p = producer();
        producerObject = p.Base();
        p.Start();
        co_await resumer;
    };
    int frame = 0;
    int resumedInFrame = -1;
    int slowSteps = 0;
    auto outer = [&]() -> CTask<> {
        co_await consumer();
        // Made before either starts, so that the second takes the producer's object.
        CTask<> quick = WaitFrames(1);
        CTask<> slow = CountedFrames(3, &slowSteps);
        EXPECT_EQ(slow.Base(), producerObject) << "the scenario needs the producer's object reused";
        auto both = RoutineBase::WaitForAll({quick, slow});
        co_await both;
        resumedInFrame = frame;
    };
    std::vector<std::string> errors;
    manager.Run(outer(), [&](std::exception_ptr e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    manager.Flush();
    for (frame = 1; frame <= 6; ++frame) {
        Frame();
        if (frame == 1) {
            // Whatever the producer waits on now must not step the task that took its object.
            const int before = slowSteps;
            second->Resume();
            EXPECT_EQ(slowSteps, before);
        }
    }
    EXPECT_TRUE(producerWentOn);
    EXPECT_EQ(resumedInFrame, 4) << "the wait for all must last as long as its slowest task";
    EXPECT_TRUE(errors.empty()) << errors.front();
    RoutineBase::ReleaseResumer(resumer);
    RoutineBase::ReleaseResumer(second);
    ExpectNothingLive();
}

INSTANTIATE_TEST_SUITE_P(AfterSignal, ProducerEndTest,
                         ::testing::Values(ProducerEnd::Return, ProducerEnd::Raise, ProducerEnd::WaitAgain));

CTask<int> FourNextFrame() {
    co_await RoutineBase::WaitForNextFrame();
    co_return 4;
}

TEST_F(TaskTest, KeptTaskDoesNotReadTheRoutineThatReusedItsObject) {
    CTask<int> kept;
    bool readWhileAlive = false;
    auto keeper = [&]() -> CTask<> {
        kept = FourNextFrame();
        co_await kept;
        readWhileAlive = kept.IsCompleted() && kept.IsDead() && kept.GetResult() == 4;
    };
    manager.Run(keeper());
    manager.Flush();
    Frame();  // the keeper finishes, and its step recycles the kept task
    ASSERT_TRUE(readWhileAlive);

    CTask<int> reuse;
    auto reuser = [&]() -> CTask<> {
        for (int i = 0; i < 3 && !reuse; ++i) {
            CTask<int> candidate = FourNextFrame();
            if (candidate.Base() == kept.Base()) reuse = candidate;
        }
        if (reuse) co_await reuse;
    };
    manager.Run(reuser());
    ASSERT_TRUE(reuse) << "the scenario needs the kept task's object reused";
    ASSERT_FALSE(reuse.IsDead());

    EXPECT_TRUE(kept.IsDead());
    EXPECT_EQ(kept.Id(), 0u);
    EXPECT_FALSE(kept.IsCompleted());
    EXPECT_THROW(kept.GetResult(), std::logic_error);
    // Neither stopping nor awaiting the stale task reaches the new occupant.
    kept.Stop();
    EXPECT_FALSE(reuse.IsDead());
    bool resumed = false;
    auto awaitsStale = [&]() -> CTask<> {
        co_await kept;
        resumed = true;
    };
    manager.Run(awaitsStale());
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "recycled"));
    EXPECT_FALSE(reuse.IsDead());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(reuse.IsDead());
    ExpectNothingLive();
}

TEST_F(TaskTest, RootMovedUnderCombinatorLeavesTheRootList) {
    std::vector<CTask<>> roots{WaitFrames(1), WaitFrames(2)};
    for (const CTask<>& r : roots) manager.Run(r);
    bool joined = false;
    auto joiner = [&]() -> CTask<> {
        co_await RoutineBase::WaitForAll(roots);
        joined = true;
    };
    manager.Run(joiner());
    EXPECT_EQ(manager.Roots()[0], nullptr);
    EXPECT_EQ(manager.Roots()[1], nullptr);
    manager.Flush();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(joined);
    // Given back once: two new tasks are two objects.
    CTask<> a = WaitFrames(1);
    CTask<> b = WaitFrames(1);
    EXPECT_NE(a.Base(), b.Base());
    RoutineBase::Release(a.Base());
    RoutineBase::Release(b.Base());
    ExpectNothingLive();
}

TEST_F(TaskTest, SteppingARoutineFromInsideItsOwnStepIsACheckedError) {
    CTask<> self;
    std::string runError, stepError;
    auto body = [&]() -> CTask<> {
        try {
            manager.Run(self);
        } catch (const std::logic_error& e) {
            runError = e.what();
        }
        try {
            self.Base()->Step();
        } catch (const std::logic_error& e) {
            stepError = e.what();
        }
        co_await RoutineBase::WaitForNextFrame();
    };
    self = body();
    manager.Run(self);
    EXPECT_EQ(runError, "Routine cannot be stepped from inside its own step!");
    EXPECT_EQ(stepError, runError);
    EXPECT_EQ(manager.Roots().size(), 1u) << "the refused Run must not take a second slot";
    manager.Flush();
    Frame();
    EXPECT_TRUE(self.IsDead());
    Frame();
    ExpectNothingLive();
}

}  // namespace
}  // namespace Orn::Tasks::test
