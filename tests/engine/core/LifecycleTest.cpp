/*
 * Checks which lifecycle calls a component gets, and when, as it is added, enabled, activated,
 * stepped and destroyed. Most tests use probes that write their calls to a journal, then compare
 * it with the exact expected order. Creation waits until the object is active in its hierarchy,
 * the first-frame call waits until the component is enabled, and both come once. Small component
 * classes without a journal check that the physics pass finds overrides however they are declared
 * and survives changes to the component list while it runs.
 */
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LifecycleTest : public EngineTest {
protected:
    Journal journal;
};

TEST_F(LifecycleTest, ActiveObjectGetsCreateEnableAtOnceThenFirstFrameBeforeFrame) {
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Probe>(journal, "p")->journalPhysics = true;
    EXPECT_THAT(journal, ElementsAre("p.create", "p.enable"));

    journal.clear();
    // 1/60 s is less than one physics step; the second frame completes the first step.
    StepFrames(2);
    // Two frames of 1/60 s add up to about 0.033 s, enough for one step of 0.02 s. It falls in the
    // second frame, ahead of that frame's own call.
    EXPECT_THAT(journal, ElementsAre("p.first", "p.frame", "p.after", "p.physics", "p.frame", "p.after"));
}

// Components that keep an empty every-step call are left out of that call's pass; these check that
// every kind of override is still reached and that the pass survives changes made from inside it.
class Stepper : public Component {
public:
    std::function<void()> onStep;
    int steps = 0;

protected:
    void OnPhysicsStep() override {
        ++steps;
        // The callback comes after the count, so a step that changes the component list from
        // inside the pass is still counted.
        if (onStep) onStep();
    }
};
class Plain : public Component {};
// Its overrides are private, so finding them must not depend on being able to name them from
// outside the class.
class PrivateStepper : public Component {
public:
    int steps = 0;
    int frames = 0;
    int afterFrames = 0;

private:
    void OnPhysicsStep() override { ++steps; }
    void OnFrame() override { ++frames; }
    void OnAfterFrame() override { ++afterFrames; }
};
// Declares no override of its own; it must be stepped because its base has one.
class InheritedStepper : public PrivateStepper {};

// The steppers are mixed with plain components, so the ones the pass visits are not neighbours on
// the object, and a change made by the first one affects entries the pass has yet to reach.
TEST_F(LifecycleTest, PhysicsStepsReachEveryOverrideAndFollowChangesMadeMidPass) {
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Plain>();
    auto* first = o->AddComponent<Stepper>();
    o->AddComponent<Plain>();
    auto* hidden = o->AddComponent<PrivateStepper>();
    auto* inherited = o->AddComponent<InheritedStepper>();
    auto* victim = o->AddComponent<Stepper>();
    auto* later = o->AddComponent<Stepper>();
    // Each frame of 0.025 s holds one physics step; the first comes before the first-frame calls.
    StepFrames(1, 0.025f);
    EXPECT_EQ(first->steps, 0);

    Stepper* added = nullptr;
    first->onStep = [&] {
        // Acts once only. On later steps the victim is already freed and must not be passed on
        // again.
        if (added) return;
        // The victim stands between the calling component and later, so a pass that lost its place
        // would skip later or step it twice.
        SceneObject::DestroyImmediate(victim);
        added = o->AddComponent<Stepper>();
        o->AddComponent<Plain>();
    };
    StepFrames(1, 0.025f);
    EXPECT_EQ(first->steps, 1);
    EXPECT_EQ(hidden->steps, 1);
    EXPECT_EQ(inherited->steps, 1);
    EXPECT_EQ(later->steps, 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->steps, 0);  // its first frame comes first

    StepFrames(1, 0.025f);
    EXPECT_EQ(first->steps, 2);
    EXPECT_EQ(hidden->steps, 2);
    EXPECT_EQ(inherited->steps, 2);
    EXPECT_EQ(later->steps, 2);
    EXPECT_EQ(added->steps, 1);
    // One more than its physics steps: the first frame's step came before the first-frame call and
    // was missed, but the frame pass of that same frame was not.
    EXPECT_EQ(inherited->frames, 3);
    EXPECT_EQ(inherited->afterFrames, 3);
}

TEST_F(LifecycleTest, InactiveParentDefersCreationUntilActivation) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->SetActive(false);
    SceneObject* child = SceneObject::Create("child", &parent->GetNode());
    auto* enabled = child->AddComponent<Probe>(journal, "on");
    auto* disabled = child->AddComponent<Probe>(journal, "off");
    // Disabled before it was ever created. That alone must cause no call, since the object is not
    // active in its hierarchy yet.
    disabled->SetEnabled(false);
    StepFrames(1);
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_TRUE(child->IsActiveSelf());
    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_FALSE(enabled->IsActiveAndEnabled());

    parent->SetActive(true);
    // A disabled component is still created on activation, but not enabled.
    EXPECT_THAT(journal, ElementsAre("on.create", "on.enable", "off.create"));

    journal.clear();
    StepFrames(1);
    EXPECT_THAT(journal, ElementsAre("on.first", "on.frame", "on.after"));

    journal.clear();
    disabled->SetEnabled(true);
    parent->SetActive(false);
    parent->SetActive(false);  // no change, no calls
    // Enabling takes effect at once, without waiting for a frame, and deactivating the parent then
    // disables both components in the order they were added.
    EXPECT_THAT(journal, ElementsAre("off.enable", "on.disable", "off.disable"));

    journal.clear();
    parent->SetActive(true);
    SceneObject::DestroyImmediate(parent);
    // The second activation enables without creating again. The component off never had a frame,
    // yet it is destroyed with a call because it was created.
    EXPECT_THAT(journal, ElementsAre("on.enable", "off.enable", "on.disable", "off.disable", "on.destroy",
                                     "off.destroy"));
}

// Calls come in pairs: a component that never got its create call gets no destroy call either, so
// its clean-up can rely on having been set up.
TEST_F(LifecycleTest, NeverActivatedComponentGetsNoCallsAtAll) {
    SceneObject* o = SceneObject::Create("o");
    o->SetActive(false);
    o->AddComponent<Probe>(journal, "p");
    StepFrames(3);
    SceneObject::DestroyImmediate(o);
    EXPECT_THAT(journal, IsEmpty());
}

TEST_F(LifecycleTest, DisabledComponentHasItsFirstFrameOnlyAfterEnabling) {
    SceneObject* o = SceneObject::Create("o");
    auto* p = o->AddComponent<Probe>(journal, "p");
    p->SetEnabled(false);
    StepFrames(1);
    EXPECT_THAT(journal, ElementsAre("p.create", "p.enable", "p.disable"));

    journal.clear();
    p->SetEnabled(true);
    StepFrames(1);
    EXPECT_THAT(journal, ElementsAre("p.enable", "p.first", "p.frame", "p.after"));

    // The first-frame call happens once, however often the component is re-enabled.
    journal.clear();
    p->SetEnabled(false);
    p->SetEnabled(true);
    StepFrames(1);
    EXPECT_THAT(journal, ElementsAre("p.disable", "p.enable", "p.frame", "p.after"));
}

TEST_F(LifecycleTest, DisablingInsideOnEnableEndsDisabled) {
    SceneObject* o = SceneObject::Create("o");
    // On an active object AddComponent would make the enable call before the callback below could
    // be attached.
    o->SetActive(false);
    auto* p = o->AddComponent<Probe>(journal, "p");
    // Disabling from inside the enable call must win: the disable call follows directly, and the
    // activation that is still under way must not leave the component in the frame passes.
    p->On("enable", [p] { p->SetEnabled(false); });
    o->SetActive(true);
    EXPECT_THAT(journal, ElementsAre("p.create", "p.enable", "p.disable"));
    EXPECT_FALSE(p->IsActiveAndEnabled());
    journal.clear();
    StepFrames(1);
    EXPECT_THAT(journal, IsEmpty());
}

// An exception costs the component only the call it came from. The bad one throws in both frames,
// hence two log entries, and still gets its after calls; it is not switched off.
TEST_F(LifecycleTest, ThrowingComponentIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Probe>(journal, "bad")->On("frame", [] { throw std::runtime_error("boom in frame"); });
    o->AddComponent<Probe>(journal, "good");
    StepFrames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom in frame"));
    EXPECT_EQ(log.Count(LogLevel::Exception), 2u);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "good.frame"), 2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "bad.after"), 2);
}

TEST_F(LifecycleTest, FocusAndQuitReachOnlyActiveEnabledComponentsOnce) {
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Probe>(journal, "on");
    o->AddComponent<Probe>(journal, "off")->SetEnabled(false);
    SceneObject* hidden = SceneObject::Create("hidden");
    hidden->AddComponent<Probe>(journal, "hidden");
    hidden->SetActive(false);
    journal.clear();

    EXPECT_TRUE(FrameLoop::HasFocus());
    FrameLoop::SetFocus(true);  // unchanged: nothing to tell
    FrameLoop::SetFocus(false);
    FrameLoop::SetFocus(false);
    FrameLoop::SetFocus(true);
    EXPECT_FALSE(FrameLoop::IsQuitRequested());
    FrameLoop::Quit();
    FrameLoop::Quit();
    EXPECT_TRUE(FrameLoop::IsQuitRequested());
    // Only changes are reported: the first and third focus calls repeat the current state, and so
    // does the second quit.
    EXPECT_THAT(journal, ElementsAre("on.blur", "on.focus", "on.quit"));

    // A quit request ends the real-time loop before its next frame.
    bool asked = false;
    // The lambda assigns true and returns it, so asked shows whether the loop consulted it at all.
    // The earlier quit request has to be looked at first.
    FrameLoop::RunRealtime([&] { return asked = true; }, 0);
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace engine::test
