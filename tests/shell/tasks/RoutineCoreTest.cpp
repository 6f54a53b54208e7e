/*
 * Pins down the life of a routine: it is created unstarted under the routine then running, starts
 * through an await, Start or manager.Run, is dead once it finishes, fails or is stopped, and is
 * recycled into a pool some time after that. Tests give a root to manager.Run, which performs its
 * first step at once, and call Frame for the later ones. LocalProbe counters show when the locals
 * of a body are destroyed, and ExpectNothingLive checks that no routine is left over. Further
 * tests cover the pools themselves and the error path, where one throw takes down the whole tree.
 */
#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

using State = RoutineBase::State;

TEST_F(TaskTest, TaskMadeOutsideAnyRoutineHasNoManagerAndCannotStart) {
    bool ran = false;
    auto body = [&]() -> CTask<> {
        ran = true;
        co_return;
    };
    // Called while no routine is running, so the task gets neither a parent nor a manager. Start
    // needs a manager and refuses; Run supplies one.
    CTask<> task = body();
    EXPECT_EQ(task.Base()->GetParent(), nullptr);
    EXPECT_EQ(task.Base()->GetManager(), nullptr);
    EXPECT_EQ(task.Base()->GetState(), State::NotStarted);
    try {
        task.Start();
        FAIL() << "Start without a manager must raise";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Routine is not associated with a manager!");
    }
    // The refused Start left the body untouched, so the same task can still be run below.
    EXPECT_FALSE(ran);
    manager.Run(task);  // now it has one
    EXPECT_TRUE(ran);
    EXPECT_TRUE(task.IsDead());
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, ChildInheritsManagerAndJoinsChildrenInOrder) {
    RoutineBase* seenParent = nullptr;
    std::vector<RoutineBase*> children;
    auto root = [&]() -> CTask<> {
        // Neither task is awaited. Being created while root runs is enough to list them as its
        // children, in order of creation.
        CTask<int> a = Value(1);
        CTask<int> b = Value(2);
        seenParent = a.Base()->GetParent();
        EXPECT_EQ(a.Base()->GetManager(), &manager);
        const auto listed = RoutineBase::Current()->GetChildren();
        children.assign(listed.begin(), listed.end());
        EXPECT_EQ(children, (std::vector<RoutineBase*>{a.Base(), b.Base()}));
        co_await RoutineBase::WaitForNextFrame();
    };
    CTask<> task = root();
    manager.Run(task);
    EXPECT_EQ(seenParent, task.Base());
    Frame();
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, IdsGrowByOneAcrossTaskTypes) {
    auto root = [&]() -> CTask<> {
        // Reads the coming id without using it up, so a gets exactly this number. The int, void
        // and string tasks after it all draw from the same counter.
        const std::uint64_t next = Runtime::NextId();
        CTask<int> a = Value(1);
        CTask<> b = RoutineBase::Continue();
        CTask<std::string> c = RoutineBase::Continue(std::string("x"));
        EXPECT_EQ(a.Id(), next);
        EXPECT_EQ(b.Id(), next + 1);
        EXPECT_EQ(c.Id(), next + 2);
        co_return;
    };
    manager.Run(root());
}

TEST_F(TaskTest, StartOnRunningOrFinishedRoutineDoesNothing) {
    int steps = 0;
    auto child = [&]() -> CTask<> {
        ++steps;
        co_await RoutineBase::WaitForNextFrame();
        ++steps;
    };
    auto root = [&]() -> CTask<> {
        CTask<> c = child();
        c.Start();
        // The first Start ran the child up to its wait; this one finds it running and must not
        // enter the body again, so steps stays 1.
        c.Start();
        EXPECT_EQ(steps, 1);
        // Awaiting a child that is already running joins it instead of starting it anew.
        co_await c;
        c.Start();  // finished and dead: ignored
        EXPECT_EQ(steps, 2);
    };
    manager.Run(root());
    Frame();  // registered outside an update: due after this frame's swap
    EXPECT_EQ(steps, 1);
    Frame();
    EXPECT_EQ(steps, 2);
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, UnawaitedTaskNeverRunsAndIsRecycledByParentStep) {
    int ran = 0;
    int destroyed = 0;
    auto lazy = [&](int* counter) -> CTask<> {
        LocalProbe probe(*counter);
        ++ran;
        co_return;
    };
    auto root = [&]() -> CTask<> {
        // Neither started nor awaited. A child left like this does not outlast the step: it is
        // stopped when its parent resumes from the wait below.
        CTask<> never = lazy(&destroyed);
        co_await RoutineBase::WaitForNextFrame();
        EXPECT_TRUE(never.IsDead());  // stopped when this routine resumed
    };
    manager.Run(root());
    Frame();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(destroyed, 0);  // the body never started, so its local never existed
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, SynchronousChildFinishesInsideAwaitWithContinuationAlreadyDead) {
    std::vector<std::string> trace;
    auto child = [&]() -> CTask<int> {
        trace.push_back("child");
        co_return 7;
    };
    auto root = [&]() -> CTask<> {
        CTask<int> c = child();
        // The child has no wait of its own, so it runs to its end inside this await and root goes
        // on in the same step, before Run returns.
        const int v = co_await c;
        EXPECT_TRUE(c.IsCompleted());
        EXPECT_TRUE(c.IsDead());
        // A dead child is not recycled while its parent's step is still going on, so its result
        // stays readable here.
        EXPECT_EQ(c.GetResult(), 7);
        EXPECT_EQ(co_await c, 7);  // a second await of the same finished task, same step
        trace.push_back("root " + std::to_string(v));
    };
    manager.Run(root());
    EXPECT_EQ(trace, (std::vector<std::string>{"child", "root 7"}));
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, StoppedChildNeverResumesItsAwaiterAndItsLocalsAreDestroyed) {
    int childLocals = 0;
    bool rootResumed = false;
    CTaskHandle childHandle;
    auto child = [&](int* counter) -> CTask<> {
        LocalProbe probe(*counter);
        co_await RoutineBase::WaitForNextFrame();
    };
    auto root = [&]() -> CTask<> {
        CTask<> c = child(&childLocals);
        childHandle = CTaskHandle(c);
        co_await c;
        rootResumed = true;
    };
    CTask<> task = root();
    manager.Run(task);
    // Stopping is not finishing: the child never completes, so root is not resumed and stays
    // alive, waiting, until StopAll ends it.
    childHandle.Stop();
    EXPECT_TRUE(childHandle.IsDead());
    EXPECT_EQ(childLocals, 0);  // dead, but not recycled until the parent moves
    EXPECT_EQ(task.Base()->GetChildren().size(), 1u);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(rootResumed);
    EXPECT_FALSE(task.IsDead());
    manager.StopAll();
    // Only now is the child recycled together with its parent, which destroys its suspended body
    // and the probe in it.
    EXPECT_EQ(childLocals, 1);
    ExpectNothingLive();
}

TEST_F(TaskTest, StaleHandleDoesNotTouchReusedObject) {
    auto waits = []() -> CTask<> { co_await RoutineBase::WaitForNextFrame(); };
    CTask<> first = waits();
    manager.Run(first);
    // The handle must tell two uses of one pooled object apart. Once the object is recycled and
    // given to second, the handle still reports dead, and its Stop must not reach the new task.
    CTaskHandle stale(first);
    first.Stop();
    Frame();  // recycled
    EXPECT_TRUE(stale.IsDead());

    CTask<> second = waits();
    ASSERT_EQ(second.Base(), first.Base()) << "the pool should hand the same object out again";
    manager.Run(second);
    stale.Stop();
    EXPECT_FALSE(second.IsDead());
    EXPECT_TRUE(stale.IsDead());
    Frame();
    // The wait was registered by Run outside an update, so the first frame only makes it due and
    // the second resumes it.
    Frame();
    EXPECT_TRUE(second.IsDead());  // finished on its own
}

TEST(TypedPoolTest, ReportCountsLiveAndFree) {
    struct Base : Internal::Pooled {};
    struct A : Base {};
    struct B : Base {};
    Internal::TypedPool<Base> pool;
    Base* a1 = pool.Get<A>();
    Base* a2 = pool.Get<A>();
    Base* b = pool.Get<B>();
    pool.Release(a1);
    pool.Release(b);
    // The report reads live/free: a2 is still out, while a1 and b are free, hence 1/2.
    EXPECT_EQ(pool.Report(), "1/2");
    EXPECT_EQ(pool.Get<B>(), b) << "each exact type has its own stack";
    EXPECT_EQ(pool.Get<A>(), a1);
    pool.Release(a2);
    // Clear drops only free objects. After the two Gets three were live, and releasing a2 leaves
    // two, hence 2/0.
    pool.Clear();
    EXPECT_EQ(pool.Report(), "2/0");
}

TEST(TypedPoolTest, RefusesObjectsGivenBackTwiceOrNeverPooled) {
    struct Base : Internal::Pooled {};
    struct A : Base {};
    Internal::TypedPool<Base> pool;
    Base* once = pool.Get<A>();
    Base unpooled;
    pool.Release(once);
    // The two kinds of misuse raise different errors. Accepting a second release would put the
    // object on the free stack twice and later hand it to two owners.
    EXPECT_THROW(pool.Release(once), std::logic_error);
    EXPECT_THROW(pool.Release(&unpooled), std::invalid_argument);
    // The free stacks are intact: the one free object comes back, then a new one is made.
    EXPECT_EQ(pool.Report(), "0/1");
    EXPECT_EQ(pool.Get<A>(), once);
    // The single free object has just been taken, so the pool must make another.
    EXPECT_NE(pool.Get<A>(), once);
}

// Implements the resumer interface without coming from the pool, so the pool has no place to put
// it back.
struct ForeignResumer : IResumer<> {
    void Resume() override {}
    void Reset() override {}
};

TEST_F(TaskTest, GivingBackAForeignResumerIsRefusedAndLeavesThePoolIntact) {
    IResumer<>* pooled = RoutineBase::GetResumer();
    // Released first so that the free stack holds a known object. Getting this same one back after
    // the refusal shows that the stack was not disturbed.
    RoutineBase::ReleaseResumer(pooled);
    ForeignResumer foreign;
    EXPECT_THROW(RoutineBase::ReleaseResumer(&foreign), std::invalid_argument);
    EXPECT_EQ(RoutineBase::GetResumer(), pooled);
    RoutineBase::ReleaseResumer(pooled);
}

TEST(PoolTest, ReusesLastReleasedAndReportsLiveAndFree) {
    Internal::Pool<std::string> pool;
    std::string* a = pool.Get();
    std::string* b = pool.Get();
    pool.Release(a);
    // As in the typed pool the report reads live/free: b is out and a is free.
    EXPECT_EQ(pool.Report(), "1/1");
    EXPECT_EQ(pool.Get(), a);
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Report(), "0/2");
    pool.Clear();
    EXPECT_EQ(pool.Report(), "0/0");
    EXPECT_NE(pool.Get(), nullptr) << "a cleared pool makes new objects";
}

TEST_F(TaskTest, ReportWritesThreePoolLines) {
    RoutineBase::Report();
    ASSERT_EQ(log.Entries().size(), 3u);
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the counts after it open.
    EXPECT_EQ(log.Entries()[0].text.rfind("stateMachinePool = ", 0), 0u);
    EXPECT_EQ(log.Entries()[1].text.rfind("pool = ", 0), 0u);
    EXPECT_EQ(log.Entries()[2].text.rfind("resumerPool = ", 0), 0u);
    EXPECT_EQ(log.Entries()[1].level, engine::LogLevel::Info);
}

// ---- errors

TEST_F(TaskTest, ErrorAfterAwaitStopsWholeTreeOnceAndResumesNobody) {
    int handlerCalls = 0;
    std::string message;
    bool awaiterResumed = false;
    int locals = 0;
    auto failing = [&](int* counter) -> CTask<int> {
        LocalProbe probe(*counter);
        co_await RoutineBase::WaitForNextFrame();
        throw std::runtime_error("boom");
    };
    auto sibling = [&](int* counter) -> CTask<> {
        LocalProbe probe(*counter);
        co_await RoutineBase::WaitForSeconds(1000);
    };
    auto middle = [&]() -> CTask<int> {
        const int v = co_await failing(&locals);
        awaiterResumed = true;
        co_return v;
    };
    auto root = [&]() -> CTask<> {
        CTask<> s = sibling(&locals);
        // Started but not awaited, so it is still in its long wait when the error comes from
        // another branch and has to be stopped with the tree.
        s.Start();
        co_await middle();
        awaiterResumed = true;
    };
    // This handler takes the error in place of the default one, which would log it. The null test
    // is needed because rethrow_exception must not be given a null pointer.
    manager.Run(root(), [&](std::exception_ptr error) {
        ++handlerCalls;
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        }
    });
    Frame();
    Frame();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(message, "boom");
    EXPECT_FALSE(awaiterResumed);
    EXPECT_EQ(locals, 2);  // both frames were destroyed, the failing one after its body left the stack
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, DefaultStopHandlerWritesOneExceptionEntry) {
    auto failing = []() -> CTask<> {
        co_await RoutineBase::WaitForNextFrame();
        throw std::runtime_error("config broken");
    };
    manager.Run(failing());
    Frame();
    Frame();
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "config broken"));
    ExpectNothingLive();
}

TEST_F(TaskTest, ErrorInFirstStepOfNestedSynchronousStartsIsSafe) {
    // The failing body runs inside the await of every routine above it, so the whole tree is
    // recycled while all their frames are on the stack.
    int locals = 0;
    // A std::function lets the lambda call itself. nest(5) down to nest(0) makes six routines,
    // each with its own probe, so six destroyed locals are expected at the end.
    std::function<CTask<>(int)> nest = [&](int depth) -> CTask<> {
        LocalProbe probe(locals);
        if (depth == 0) throw std::logic_error("deep");
        co_await nest(depth - 1);
    };
    manager.Run(nest(5));
    // Six routines go down with this error, yet it is logged once.
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1u);
    Frame();  // the dead root is recycled here, and with it the last frame
    EXPECT_EQ(locals, 6);
    ExpectNothingLive();
}

TEST_F(TaskTest, CreatingTaskUnderDeadRoutineRaisesRoutineIsDead) {
    std::string message;
    CTaskHandle self;
    auto root = [&]() -> CTask<> {
        // Stop marks the running routine dead but does not leave its body, which carries on to the
        // try block. From there on it can no longer take a child.
        self.Stop();
        try {
            Value(1).Start();
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        co_return;
    };
    CTask<> task = root();
    // Set between creation and Run, because the body uses the handle in its very first step.
    self = CTaskHandle(task);
    manager.Run(task);
    EXPECT_EQ(message, "Routine is dead!");
    Frame();
    ExpectNothingLive();
}

TEST_F(TaskTest, AwaitingTaskWithoutManagerFailsTheAwaitingTree) {
    CTask<int> orphan = Value(3);  // made outside any routine
    bool resumed = false;
    auto root = [&]() -> CTask<> {
        // The error falls on the waiting side: root's tree is stopped and the message is logged,
        // while the orphan belongs to no tree and stays as it was.
        co_await orphan;
        resumed = true;
    };
    manager.Run(root());
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "Routine is not associated with a manager!"));
    // With no parent or manager to recycle it, the orphan has to be given back by hand, or it
    // would still be live at the final check.
    RoutineBase::Release(orphan.Base());
    Frame();
    ExpectNothingLive();
}

}  // namespace
}  // namespace Orn::Tasks::test
