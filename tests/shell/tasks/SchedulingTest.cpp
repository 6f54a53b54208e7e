#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

CTask<> WaitFrames(int n) {
    for (int i = 0; i < n; ++i) co_await RoutineBase::WaitForNextFrame();
}

TEST_F(TaskTest, EmptiedRootSlotIsReusedFirst) {
    CTask<> a = WaitFrames(5), b = WaitFrames(1), c = WaitFrames(5);
    manager.Run(a);
    manager.Run(b);
    manager.Run(c);
    EXPECT_EQ(manager.MaxRoot(), 2);
    Frame();  // the swap makes b's entry due
    Frame();  // b finishes in this update, and the sweep after it empties slot 1
    CTask<> d = WaitFrames(5);
    manager.Run(d);
    ASSERT_EQ(manager.Roots().size(), 3u);
    EXPECT_EQ(manager.Roots()[1], d.Get());
    EXPECT_EQ(manager.MaxRoot(), 2);
}

TEST_F(TaskTest, TaskFinishedInsideRunLeavesDeadRootUntilUpdate) {
    CTaskHandle handle = manager.RunHandle(RoutineBase::Continue());
    EXPECT_TRUE(handle.IsDead());
    ASSERT_EQ(manager.Roots().size(), 1u);
    EXPECT_NE(manager.Roots()[0], nullptr);
    manager.Update();
    EXPECT_EQ(manager.Roots()[0], nullptr);
    EXPECT_EQ(manager.MaxRoot(), -1);
    ExpectNothingLive();
}

TEST_F(TaskTest, NextFrameEntryTimingFollowsTheSwap) {
    // Frame N: an entry registered during the update is due in N+1; one registered after the swap
    // of frame N is due in N+2.
    int frame = 0;
    int resumedInUpdateOf = -1;
    int lateResumedInUpdateOf = -1;
    auto waitsFromUpdate = [&]() -> CTask<> {
        co_await RoutineBase::WaitForNextFrame();  // resumed in frame 1's update
        co_await RoutineBase::WaitForNextFrame();  // registered during frame 1's update
        resumedInUpdateOf = frame;
    };
    auto waitsAfterSwap = [&]() -> CTask<> {
        co_await RoutineBase::WaitForNextFrame();
        lateResumedInUpdateOf = frame;
    };
    manager.Run(waitsFromUpdate());
    frame = 0;
    manager.Flush();  // end of frame 0
    frame = 1;
    manager.Update();
    manager.Flush();
    manager.Run(waitsAfterSwap());  // after frame 1's swap
    frame = 2;
    manager.Update();
    manager.Flush();
    frame = 3;
    manager.Update();
    manager.Flush();
    EXPECT_EQ(resumedInUpdateOf, 2);
    EXPECT_EQ(lateResumedInUpdateOf, 3);
}

TEST_F(TaskTest, StopAllCallsHandlerWithoutErrorAndIgnoresLaterResumptions) {
    int calls = 0;
    bool sawError = true;
    CTaskHandle childHandle;
    auto root = [&]() -> CTask<> {
        CTask<> child = WaitFrames(3);
        childHandle = CTaskHandle(child);
        co_await child;
    };
    manager.Run(root(), [&](std::exception_ptr e) {
        ++calls;
        sawError = e != nullptr;
    });
    manager.StopAll();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sawError);
    EXPECT_TRUE(childHandle.IsDead());
    for (int i = 0; i < 4; ++i) Frame();  // the child's old next-frame entry comes due and is dropped
    EXPECT_EQ(calls, 1);
    ExpectNothingLive();
}

TEST_F(TaskTest, HandleStopAfterFinishOrReuseDoesNothing) {
    CTask<> first = WaitFrames(1);
    CTaskHandle handle = manager.RunHandle(first);
    EXPECT_FALSE(handle.IsDead());
    Frame();
    Frame();
    EXPECT_TRUE(handle.IsDead());
    handle.Stop();
    CTask<> next = WaitFrames(1);
    ASSERT_EQ(next.Base(), first.Base());
    manager.Run(next);
    handle.Stop();
    EXPECT_FALSE(next.IsDead());
}

TEST_F(TaskTest, RunDetachesTaskFromItsParent) {
    // A task started inside a body but not awaited is stopped when that body resumes; the same
    // task handed to Run goes on by itself.
    int unawaitedProgress = 0;
    int detachedProgress = 0;
    auto counts = [](int* progress) -> CTask<> {
        for (int i = 0; i < 3; ++i) {
            ++*progress;
            co_await RoutineBase::WaitForNextFrame();
        }
    };
    auto root = [&]() -> CTask<> {
        // The root's entry is registered first, so it resumes before the unawaited task would.
        CTask<> frame = RoutineBase::WaitForNextFrame();
        counts(&unawaitedProgress).Start();
        manager.Run(counts(&detachedProgress));
        co_await frame;
    };
    manager.Run(root());
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(unawaitedProgress, 1);
    EXPECT_EQ(detachedProgress, 3);
    ExpectNothingLive();
}

// ---- the components, on the engine's frame loop

class TaskMgrTest : public TaskTest {};

TEST_F(TaskMgrTest, CreateSharesManagerObjectThatSurvivesSceneChanges) {
    CTaskMgr* mgr = CTaskMgr::Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(BaseMgr<CTaskMgr>::I, mgr);
    EXPECT_EQ(mgr->GetSceneObject().GetName(), "__Manager__");
    MainThreadMgr* queue = MainThreadMgr::Create();
    EXPECT_EQ(&queue->GetSceneObject(), &mgr->GetSceneObject());
    EXPECT_EQ(CTaskMgr::Create(), mgr);

    int frames = 0;
    auto ticking = [&]() -> CTask<> {
        for (;;) {
            co_await RoutineBase::WaitForNextFrame();
            ++frames;
        }
    };
    CTaskHandle handle = CTaskExtension::RunHandle(ticking());
    StepFrames(1);  // run outside a frame: the first wait comes due with this frame's swap
    StepFrames(3);
    EXPECT_EQ(frames, 3);
    engine::Scenes::Create("Next", false);
    StepFrames(2);
    EXPECT_EQ(frames, 5) << "the manager must survive the scene change";
    mgr->Dispose();
    EXPECT_EQ(BaseMgr<CTaskMgr>::I, nullptr);
    EXPECT_THROW(CTaskExtension::Run(RoutineBase::Continue()), std::runtime_error);
    handle.Stop();
}

TEST_F(TaskMgrTest, DestroyingTaskMgrStopsItsTasks) {
    CTaskMgr* mgr = CTaskMgr::Create();
    int locals = 0;
    auto waits = [&](int* counter) -> CTask<> {
        LocalProbe probe(*counter);
        co_await RoutineBase::WaitForSeconds(100);
    };
    CTaskHandle handle = CTaskExtension::RunHandle(waits(&locals));
    StepFrames(2);
    engine::SceneObject::DestroyImmediate(&mgr->GetSceneObject());
    EXPECT_EQ(BaseMgr<CTaskMgr>::I, nullptr);
    EXPECT_TRUE(handle.IsDead());
    EXPECT_EQ(locals, 1);
    ExpectNothingLive();
}

TEST_F(TaskMgrTest, MainThreadQueueRunsNestedActionsInSameFrame) {
    MainThreadMgr* queue = MainThreadMgr::Create();
    std::vector<int> ran;
    queue->Invoke([&] {
        ran.push_back(1);
        queue->Invoke([&] { ran.push_back(3); });
    });
    queue->Invoke([&] {
        ran.push_back(2);
        throw std::runtime_error("action failed");
    });
    StepFrames(1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "action failed"));
    StepFrames(1);
    EXPECT_EQ(ran.size(), 3u) << "the queue is empty after its pass";
}

TEST_F(TaskMgrTest, RoutineManagerBehaviorTicksWithOwnStopHandler) {
    engine::SceneObject* host = engine::SceneObject::Create("runner");
    auto* behavior = host->AddComponent<RoutineManagerBehavior>();
    std::string error;
    auto failing = []() -> CTask<> {
        co_await RoutineBase::WaitForNextFrame();
        throw std::runtime_error("late failure");
    };
    behavior->Run(failing(), [&](std::exception_ptr e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            error = ex.what();
        }
    });
    StepFrames(2);
    EXPECT_EQ(error, "late failure");
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
}

}  // namespace
}  // namespace Orn::Tasks::test
