// Stop handlers, managers and queues that act on themselves or throw what is not a std::exception.
#include "engine/core/SceneObject.h"
#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

CTask<> WaitFrames(int n) {
    for (int i = 0; i < n; ++i) co_await RoutineBase::WaitForNextFrame();
}

// Fails on its second step, so the error comes up inside an update and not inside Run.
CTask<> FailAfterFrame() {
    co_await RoutineBase::WaitForNextFrame();
    throw std::runtime_error("failed");
}

// Never finishes by itself, so a test has to stop it.
CTask<> Tick(int* ticks) {
    for (;;) {
        co_await RoutineBase::WaitForNextFrame();
        ++*ticks;
    }
}

// A handler that throws an int, whether it hears of a finish or of an error, neither ends the
// process nor keeps the update from resuming the other roots' entries.
TEST_F(TaskTest, ThrowingStopHandlerDoesNotCutTheUpdateShort) {
    for (bool withError : {false, true}) {
        SCOPED_TRACE(withError ? "error" : "finish");
        int ticks = 0;
        manager.Run(withError ? FailAfterFrame() : WaitFrames(1), [](std::exception_ptr) { throw 42; });
        manager.Run(Tick(&ticks));
        // Ends the frame the roots were run in, so both entries are due in the first Frame below:
        // Tick counts 1 there and 2 in the next. Without this swap ticks would end at 1.
        manager.Flush();
        Frame();
        Frame();
        EXPECT_EQ(ticks, 2);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "stop handler"));
        // Tick would go on into the next pass. The Frame after the stop drops its old entry, and
        // the cleared log keeps the first pass's message from satisfying the second.
        manager.StopAll();
        Frame();
        log.Clear();
    }
    ExpectNothingLive();
}

TEST_F(TaskTest, StopAllFromAStopHandlerGivesEachRoutineBackOnce) {
    int calls = 0;
    manager.Run(WaitFrames(5), [&](std::exception_ptr) {
        ++calls;
        manager.StopAll();
    });
    manager.Run(WaitFrames(5));
    manager.StopAll();
    EXPECT_EQ(calls, 1);
    // A routine given back twice could be handed out to two of these tasks, so three different
    // objects show that the nested StopAll released nothing again.
    CTask<> a = WaitFrames(1), b = WaitFrames(1), c = WaitFrames(1);
    EXPECT_NE(a.Base(), b.Base());
    EXPECT_NE(b.Base(), c.Base());
    EXPECT_NE(a.Base(), c.Base());
    for (const CTask<>& t : {a, b, c}) RoutineBase::Release(t.Base());
    ExpectNothingLive();
}

TEST_F(TaskTest, RootRunFromAStopHandlerDuringStopAllSurvivesInTheFirstEmptySlot) {
    CTaskHandle revived;
    manager.Run(WaitFrames(5));
    manager.Run(WaitFrames(5), [&](std::exception_ptr) {
        // Slot 0 is already empty when this handler runs, so the new root goes there, and the
        // StopAll in progress must leave it alone.
        if (!revived.routine) revived = manager.RunHandle(WaitFrames(2));
    });
    manager.Run(WaitFrames(5));
    manager.StopAll();
    ASSERT_FALSE(revived.IsDead());
    EXPECT_EQ(manager.Roots()[0], revived.routine);
    manager.Flush();
    Frame();
    EXPECT_FALSE(revived.IsDead());
    Frame();
    EXPECT_TRUE(revived.IsDead());
    Frame();
    ExpectNothingLive();
}

class TaskMgrLifetimeTest : public TaskTest {};

TEST_F(TaskMgrLifetimeTest, TaskDestroyingItsOwnManagerDuringTheUpdateIsSafe) {
    CTaskMgr* mgr = CTaskMgr::Create();
    int otherTicks = 0;
    bool after = false;
    // Run before Tick, so its entry resumes first and Tick is stopped before its own is reached.
    // This body is still on the stack when its manager goes, and must run on to set after.
    auto destroyer = [&]() -> CTask<> {
        co_await RoutineBase::WaitForNextFrame();
        engine::SceneObject::DestroyImmediate(&mgr->GetSceneObject());
        after = true;
    };
    CTaskExtension::Run(destroyer());
    CTaskExtension::Run(Tick(&otherTicks));
    StepFrames(3);
    EXPECT_TRUE(after);
    EXPECT_FALSE(BaseMgr<CTaskMgr>::I);
    EXPECT_EQ(otherTicks, 0) << "the manager's own tasks stopped with it";
    ExpectNothingLive();
}

TEST_F(TaskMgrLifetimeTest, ManagerOnAnInactiveObjectIsForgottenWhenDestroyed) {
    for (bool immediate : {true, false}) {
        SCOPED_TRACE(immediate ? "immediate" : "deferred");
        // Create takes over an existing object of this name, which puts the manager on an inactive
        // one.
        engine::SceneObject* host = engine::SceneObject::Create("__Manager__");
        host->SetActive(false);
        CTaskMgr* mgr = CTaskMgr::Create();
        ASSERT_EQ(&mgr->GetSceneObject(), host);
        EXPECT_EQ(static_cast<CTaskMgr*>(BaseMgr<CTaskMgr>::I), mgr);
        if (immediate) {
            engine::SceneObject::DestroyImmediate(host);
        } else {
            engine::SceneObject::Destroy(host);
        }
        EXPECT_FALSE(BaseMgr<CTaskMgr>::I);
        EXPECT_THROW(CTaskExtension::Run(RoutineBase::Continue()), std::runtime_error);
        StepFrames(1);
    }
}

TEST_F(TaskMgrLifetimeTest, QueueRunsTheRestAfterAnActionThrowsAnything) {
    MainThreadMgr* queue = MainThreadMgr::Create();
    std::vector<int> ran;
    queue->Invoke([&] {
        ran.push_back(1);
        // An int is not caught as a std::exception, yet it must neither stop the pass nor go
        // unlogged.
        throw 7;
    });
    queue->Invoke([&] { ran.push_back(2); });
    StepFrames(1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1u);
}

}  // namespace
}  // namespace Orn::Tasks::test
