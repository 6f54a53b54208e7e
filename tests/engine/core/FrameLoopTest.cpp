/*
 * Drives the frame loop by hand with chosen deltas and checks what one frame does and in which
 * order: hooks by phase, physics steps, component passes, and destruction at the end. The clock
 * tests follow how a delta is scaled, collected into fixed physics steps and summed into game and
 * unscaled time. Others cover bad input, hooks that change the hook list or throw, the real-time
 * loop and its two ways of stopping, and the smoothed frame rate. Expected step counts rest on a
 * physics step of 0.02 s.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/FrameRate.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;

class FrameLoopTest : public EngineTest {
protected:
    // Remembers the id so that TearDown can remove the hook, including one added from inside a
    // running hook.
    HookId Hook(FramePhase phase, std::function<void()> run) {
        HookId id = FrameLoop::AddHook(phase, std::move(run));
        hooks.push_back(id);
        return id;
    }
    // Hooks outlive World::Reset by design; each test removes its own.
    void TearDown() override {
        // Hooks capture the fixture and test locals by reference, so one left registered would
        // touch dead objects in the next test's frames. Some ids are already gone by now, and
        // removing them again has to be harmless.
        for (HookId id : hooks) FrameLoop::RemoveHook(id);
        EngineTest::TearDown();
    }
    std::vector<HookId> hooks;
    Journal journal;
};

TEST_F(FrameLoopTest, OneFrameRunsHooksAndPassesInOrder) {
    SceneObject* o = SceneObject::Create("o");
    auto* p = o->AddComponent<Probe>(journal, "p");
    p->journalPhysics = true;
    // Requested in the after pass, yet the disable and destroy calls come behind the late hook:
    // destruction is the last thing in a frame.
    p->On("after", [p] { SceneObject::Destroy(p); });
    // Registered in reverse order on purpose, so that only the phase can explain the order in the
    // journal.
    Hook(FramePhase::Late, [&] { journal.push_back("late"); });
    Hook(FramePhase::Tweens, [&] { journal.push_back("tweens"); });
    Hook(FramePhase::Early, [&] { journal.push_back("early@" + std::to_string(Time::GetFrameCount())); });
    journal.clear();
    FrameLoop::Step(0.02f);
    // The frame's physics step came before the probe's first-frame call, so the probe sat it out.
    EXPECT_THAT(journal, ElementsAre("early@1", "p.first", "p.frame", "tweens", "p.after", "late",
                                     "p.disable", "p.destroy"));
    journal.clear();

    // With its first frame behind it, q gets the physics step, which comes after the early hook
    // and before the frame pass.
    o->AddComponent<Probe>(journal, "q")->journalPhysics = true;
    StepFrames(1, 0.02f);  // q: first frame
    journal.clear();
    StepFrames(1, 0.02f);
    EXPECT_THAT(journal, ElementsAre("early@3", "q.physics", "q.frame", "tweens", "q.after", "late"));
}

TEST_F(FrameLoopTest, PhysicsStepsFollowTheScaledDeltaThroughAnAccumulator) {
    struct Case {
        const char* name;
        float timeScale;
        std::vector<float> deltas;
        std::vector<int> stepsPerFrame;
    };
    const Case cases[] = {
        {"whole steps", 1, {0.1f}, {5}},
        {"remainder carries", 1, {0.05f, 0.05f, 0.05f}, {2, 3, 2}},
        {"short frames", 1, {0.01f, 0.01f, 0.01f, 0.01f}, {0, 1, 0, 1}},
        {"just short", 1, {0.019f}, {0}},
        {"paused", 0, {0.1f, 1.0f}, {0, 0}},
        {"double speed", 2, {0.01f, 0.01f}, {1, 1}},
        {"long stall is capped", 1, {10.0f, 0.02f}, {50, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's leftover time, body and time scale, so the scale has to be
        // set after it.
        World::Reset();
        Time::SetTimeScale(c.timeScale);
        auto* p = SceneObject::Create("body")->AddComponent<Probe>(journal, "p");
        // Physics steps skip a component that has not had its first frame; a frame without time
        // gets that over without adding to the accumulator.
        StepFrames(1, 0.0f);  // first-frame call, no time
        std::vector<int> steps;
        for (float d : c.deltas) {
            const int before = p->physicsSteps;
            FrameLoop::Step(d);
            steps.push_back(p->physicsSteps - before);
        }
        EXPECT_EQ(steps, c.stepsPerFrame);
    }
}

TEST_F(FrameLoopTest, ClocksAdvanceScaledAndUnscaled) {
    Time::SetTimeScale(0.5f);
    // Three frames of 0.1 s at half speed make 0.15 s of game time and 0.3 s of unscaled time.
    StepFrames(3, 0.1f);
    EXPECT_THAT(Time::GetTime(), FloatNear(0.15f, 1e-6f));
    EXPECT_THAT(Time::GetUnscaledTime(), FloatNear(0.3f, 1e-6f));
    EXPECT_THAT(Time::GetDeltaTime(), FloatNear(0.05f, 1e-6f));
    EXPECT_THAT(Time::GetUnscaledDeltaTime(), FloatNear(0.1f, 1e-6f));
    EXPECT_EQ(Time::GetFrameCount(), 3);
    // While frames are stepped by hand, the real-time clock follows the given deltas and not the
    // wall clock, which keeps tests repeatable.
    EXPECT_FLOAT_EQ(static_cast<float>(Time::GetRealtimeSinceStartup()), Time::GetUnscaledTime());

    // Paused: game time stands, frames and real time go on, components still get their frames.
    auto* p = SceneObject::Create("o")->AddComponent<Probe>(journal, "p");
    Time::SetTimeScale(0);
    StepFrames(2, 0.1f);
    EXPECT_THAT(Time::GetTime(), FloatNear(0.15f, 1e-6f));
    EXPECT_EQ(Time::GetDeltaTime(), 0.0f);
    EXPECT_THAT(Time::GetUnscaledTime(), FloatNear(0.5f, 1e-6f));
    EXPECT_EQ(Time::GetFrameCount(), 5);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "p.frame"), 2);
    EXPECT_EQ(p->physicsSteps, 0);

    World::Reset();
    EXPECT_EQ(Time::GetTime(), 0.0f);
    EXPECT_EQ(Time::GetUnscaledTime(), 0.0f);
    EXPECT_EQ(Time::GetFrameCount(), 0);
    EXPECT_EQ(Time::GetTimeScale(), 1.0f);
}

TEST_F(FrameLoopTest, BadClockInputIsRefused) {
    // NaN is in the list because it compares false with everything, so a plain test for negative
    // values would let it pass. The checks after the loop show that a refused call changes
    // nothing.
    for (float bad :
         {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_THROW(FrameLoop::Step(bad), std::invalid_argument) << bad;
        EXPECT_THROW(Time::SetTimeScale(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(Time::GetFrameCount(), 0);
    EXPECT_EQ(Time::GetTimeScale(), 1.0f);
}

TEST_F(FrameLoopTest, HooksAddedOrRemovedWhileRunningAndFailingHooks) {
    LogCapture log;
    // Captured by reference, because the first hook is registered before the id it will remove
    // exists.
    HookId second = 0;
    Hook(FramePhase::Early, [&] {
        journal.push_back("first");
        FrameLoop::RemoveHook(second);  // removing a later hook stops it in this very frame
        // The size is 1 only right after a journal that was empty, so this adds one hook in the
        // first frame and not in the second. The new hook waits for the next frame even though its
        // phase is still running.
        if (journal.size() == 1) Hook(FramePhase::Early, [&] { journal.push_back("added"); });
    });
    second = Hook(FramePhase::Early, [&] { journal.push_back("second"); });
    Hook(FramePhase::Early, [] { throw std::runtime_error("hook failed"); });
    Hook(FramePhase::Early, [&] { journal.push_back("last"); });
    StepFrames(2);
    EXPECT_THAT(journal, ElementsAre("first", "last", "first", "last", "added"));
    EXPECT_EQ(log.Count(LogLevel::Exception), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "hook failed"));

    World::Reset();  // hooks stay registered
    journal.clear();
    StepFrames(1);
    // The cleared journal makes the first hook add another one in this frame, but that one would
    // only run in the next, so added appears once.
    EXPECT_THAT(journal, ElementsAre("first", "last", "added"));
    FrameLoop::RemoveHook(0);  // never a valid id: ignored
}

TEST_F(FrameLoopTest, RealtimeLoopRunsUntilToldToStop) {
    int frames = 0;
    std::vector<double> liveAhead;  // live clock minus the frame's start, read between frames
    FrameLoop::RunRealtime(
        [&] {
            liveAhead.push_back(Time::GetRealtimeSinceStartup() - Time::GetUnscaledTime());
            // Asked before each frame: the first three answers are yes and the fourth is no, which
            // gives 3 frames and 4 readings.
            return frames++ < 3;
        },
        1000);
    EXPECT_EQ(Time::GetFrameCount(), 3);
    EXPECT_GT(Time::GetUnscaledTime(), 0.0f);  // two sleeps of a millisecond at least
    ASSERT_EQ(liveAhead.size(), 4u);
    for (double ahead : liveAhead) EXPECT_GE(ahead, -1e-6);
    EXPECT_GT(liveAhead.back(), 0.0);  // read after the frame's sleep: the live clock has moved on

    auto* p = SceneObject::Create("o")->AddComponent<Probe>(journal, "p");
    // Quit tells components at once, so p.quit directly follows p.frame, but the running frame is
    // still finished. The condition below always says yes, so only the quit request can end this
    // loop.
    p->On("frame", [] { FrameLoop::Quit(); });
    FrameLoop::RunRealtime([] { return true; }, 0);
    EXPECT_EQ(Time::GetFrameCount(), 4);
    EXPECT_THAT(journal, ElementsAre("p.create", "p.enable", "p.first", "p.frame", "p.quit", "p.after"));
}

TEST_F(FrameLoopTest, FrameRateIsSmoothedOverRecentDeltas) {
    EXPECT_EQ(FrameRate::GetSmoothed(), 0.0f);
    StepFrames(10, 0.02f);
    EXPECT_THAT(FrameRate::GetSmoothed(), FloatNear(50.0f, 0.01f));
    StepFrames(1, 0.0f);  // a frame without time tells nothing about the rate
    EXPECT_THAT(FrameRate::GetSmoothed(), FloatNear(50.0f, 0.01f));
    StepFrames(1, 0.01f);  // one fast frame moves the average only a little
    // The rate is frames divided by their total time: 11 frames in 10 * 0.02 + 0.01 = 0.21 s,
    // about 52.4. Averaging the single rates would give about 54.5.
    EXPECT_THAT(FrameRate::GetSmoothed(), FloatNear(11.0f / 0.21f, 0.01f));
    StepFrames(100, 0.01f);  // old frames leave the window
    EXPECT_THAT(FrameRate::GetSmoothed(), FloatNear(100.0f, 0.01f));
    Time::SetTimeScale(0);  // measured on real time, not game time
    // Reaching 25 here means the window holds no more than these 40 frames; a single older one of
    // 0.01 s would already lift the result to about 25.5.
    StepFrames(40, 0.04f);
    EXPECT_THAT(FrameRate::GetSmoothed(), FloatNear(25.0f, 0.01f));
    World::Reset();
    EXPECT_EQ(FrameRate::GetSmoothed(), 0.0f);
}

}  // namespace
}  // namespace engine::test
