// Components added, destroyed, activated or deactivated by other components while a pass runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

class MutationDuringPassTest : public EngineTest {
protected:
    // Lets one frame of setup pass, so that only the frame under test is journalled.
    void Settle() {
        // One frame uses up the first-frame call of every probe added so far; clearing afterwards
        // drops that along with the create and enable entries.
        StepFrames(1);
        journal.clear();
    }
    Journal journal;
};

TEST_F(MutationDuringPassTest, ComponentAddedDuringFrameWaitsForNextFirstFramePass) {
    SceneObject* o = SceneObject::Create("o");
    auto* a = o->AddComponent<Probe>(journal, "a");
    Settle();
    Probe* added = nullptr;
    a->On("frame", [&] {
        // The action runs in both frames, so the pointer doubles as a guard: without it the second
        // frame would add another probe.
        if (!added) added = o->AddComponent<Probe>(journal, "b");
    });
    StepFrames(2);
    ASSERT_NE(added, nullptr);
    // Create and enable arrive inside AddComponent, between a.frame and a.after. In frame one b
    // gets neither its frame nor its after call; in frame two its first-frame call comes before
    // any frame call.
    EXPECT_THAT(journal, ElementsAre("a.frame", "b.create", "b.enable", "a.after",  // b skipped mid-pass
                                     "b.first", "a.frame", "b.frame", "a.after", "b.after"));
}

TEST_F(MutationDuringPassTest, AddedInFirstFramePassIsNotCalledInThatFrame) {
    SceneObject* o = SceneObject::Create("o");
    // No guard is needed here, since the first-frame call comes once per probe. The journal is not
    // settled either, so a's own create and enable are part of the expected list.
    o->AddComponent<Probe>(journal, "a")->On("first", [&] { o->AddComponent<Probe>(journal, "b"); });
    StepFrames(2);
    EXPECT_THAT(journal, ElementsAre("a.create", "a.enable", "a.first", "b.create", "b.enable", "a.frame",
                                     "a.after", "b.first", "a.frame", "b.frame", "a.after", "b.after"));
}

TEST_F(MutationDuringPassTest, DeferredDestroyOfLaterComponentSkipsItsRemainingCalls) {
    SceneObject* o = SceneObject::Create("o");
    SceneObject* victim = SceneObject::Create("victim");
    auto* a = o->AddComponent<Probe>(journal, "a");
    victim->AddComponent<Probe>(journal, "v");
    Settle();
    // The request is made before the pass reaches v. From then on v gets no frame or after call,
    // though its disable and destroy wait until a.after has run.
    a->On("frame", [&] { SceneObject::Destroy(victim); });
    // Made while the victim is alive, so that its turning false below is due to the destruction.
    Handle<SceneObject> handle(victim);
    StepFrames(1);
    EXPECT_THAT(journal, ElementsAre("a.frame", "a.after", "v.disable", "v.destroy"));
    EXPECT_FALSE(handle);
}

TEST_F(MutationDuringPassTest, ImmediateDestroyOfOthersDuringPassIsSafe) {
    // Victims before and after the destroyer in the component list; ASan checks the pass never
    // touches freed components.
    SceneObject* early = SceneObject::Create("early");
    early->AddComponent<Probe>(journal, "e");
    SceneObject* o = SceneObject::Create("o");
    auto* a = o->AddComponent<Probe>(journal, "a");
    SceneObject* late = SceneObject::Create("late");
    // Five probes in a row behind the destroyer leave the running pass several entries to step
    // over, not just one.
    for (int i = 0; i < 5; ++i) late->AddComponent<Probe>(journal, "l");
    Settle();
    a->On("frame", [&] {
        SceneObject::DestroyImmediate(early);
        SceneObject::DestroyImmediate(late);
    });
    StepFrames(1);
    // Counts are used instead of a full sequence. The early probe stands before a, so its own
    // frame call may already have happened; the late ones must get none, yet each must be
    // destroyed exactly once.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "l.frame"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "l.destroy"), 5);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "e.destroy"), 1);
    // The destroyer keeps its place although entries on both sides of it went away, so it still
    // gets its after call.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a.after"), 1);
    EXPECT_EQ(SceneObject::Find("late"), nullptr);
}

TEST_F(MutationDuringPassTest, ActivationDuringPassDeliversEnableAtOnceAndFirstFrameNextFrame) {
    SceneObject* o = SceneObject::Create("o");
    SceneObject* sleeper = SceneObject::Create("sleeper");
    sleeper->SetActive(false);
    // Added to an inactive object, the probe gets no call at all yet, not even create. That is why
    // s.create shows up only after the journal was cleared.
    sleeper->AddComponent<Probe>(journal, "s");
    auto* a = o->AddComponent<Probe>(journal, "a");
    Settle();
    // Repeating this in the second frame adds no entries, because the sleeper is already active by
    // then.
    a->On("frame", [&] { sleeper->SetActive(true); });
    StepFrames(2);
    // The sleeper was added first, so it comes first in every pass once it runs.
    EXPECT_THAT(journal, ElementsAre("a.frame", "s.create", "s.enable", "a.after", "s.first", "s.frame",
                                     "a.frame", "s.after", "a.after"));
}

TEST_F(MutationDuringPassTest, DeactivationDuringPassStopsCallsAtOnce) {
    SceneObject* o = SceneObject::Create("o");
    SceneObject* other = SceneObject::Create("other");
    auto* a = o->AddComponent<Probe>(journal, "a");
    other->AddComponent<Probe>(journal, "b");
    Settle();
    // The disable call is delivered inside SetActive, so it lands between a.frame and a.after, and
    // b, which was next in the pass, gets neither of its calls.
    a->On("frame", [&] { other->SetActive(false); });
    StepFrames(1);
    EXPECT_THAT(journal, ElementsAre("a.frame", "b.disable", "a.after"));
}

TEST_F(MutationDuringPassTest, ManyAdditionsDuringPassDoNotDisturbIt) {
    // Enough additions to move the component list in memory several times over.
    SceneObject* o = SceneObject::Create("o");
    auto* a = o->AddComponent<Probe>(journal, "a");
    o->AddComponent<Probe>(journal, "z");
    Settle();
    // Captured by reference, so it has to outlive both StepFrames calls; it limits the spawning to
    // the first of them.
    bool once = false;
    a->On("frame", [&] {
        if (once) return;
        once = true;
        for (int i = 0; i < 300; ++i) SceneObject::Create("spawn")->AddComponent<Probe>(journal, "n");
    });
    StepFrames(1);
    // z was in the list before the additions and stands behind a, so it must be reached once: zero
    // would mean the pass lost its place, two that it visited an entry again.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "z.frame"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "n.frame"), 0);
    journal.clear();
    StepFrames(1);
    // All 300 newcomers start together in the following frame, each with one first-frame call and
    // one frame call.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "n.first"), 300);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "n.frame"), 300);
}

TEST_F(MutationDuringPassTest, ComponentDestroyingItselfDuringFrameFinishesItsCall) {
    SceneObject* o = SceneObject::Create("o");
    auto* a = o->AddComponent<Probe>(journal, "a");
    Settle();
    a->On("frame", [&] { SceneObject::Destroy(a); });
    // The second frame shows that nothing more reaches the probe. In the first, a.after is missing
    // because the request already took a out of the remaining passes.
    StepFrames(2);
    EXPECT_THAT(journal, ElementsAre("a.frame", "a.disable", "a.destroy"));
    // Destroying a component removes just that component; its object lives on, empty.
    EXPECT_EQ(o->GetComponentCount(), 0u);
    EXPECT_FALSE(o->IsDestroyed());
}

}  // namespace
}  // namespace engine::test
