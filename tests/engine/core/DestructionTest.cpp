/*
 * Checks how objects and components are destroyed, using a three-level tree whose probes write
 * each lifecycle call to one shared journal. A deferred request makes its target count as
 * destroyed at once but leaves the callbacks to the end of the frame, while an immediate one runs
 * them before returning. Either way the whole subtree is disabled, parents first, before any of it
 * gets its destroy call. Further tests cover repeated and nested requests, handles that outlive
 * their target, and objects still alive when the process exits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DestructionTest : public EngineTest {
protected:
    // parent (p) -> child (c) -> grandchild (g), each with a probe.
    void SetUp() override {
        EngineTest::SetUp();
        parent = SceneObject::Create("parent");
        child = SceneObject::Create("child", &parent->GetNode());
        grandchild = SceneObject::Create("grandchild", &child->GetNode());
        parent->AddComponent<Probe>(journal, "p");
        child->AddComponent<Probe>(journal, "c");
        grandchild->AddComponent<Probe>(journal, "g");
        // Adding the probes already journaled their create and enable calls; dropping those lets
        // each test expect only what it causes itself.
        journal.clear();
    }
    // One journal for the whole tree, so the order of its entries is the order of calls across
    // objects.
    Journal journal;
    SceneObject* parent = nullptr;
    SceneObject* child = nullptr;
    SceneObject* grandchild = nullptr;
};

TEST_F(DestructionTest, DeferredDestroyCountsAtOnceAndRunsAtFrameEnd) {
    Handle<SceneObject> hp(parent), hg(grandchild);
    Handle<Probe> probe(parent->GetComponent<Probe>());
    // Only the parent itself is marked here. Its handles and its component's handle go null at
    // once and Find skips it, although the memory is still there, which is why calling IsDestroyed
    // on it next is valid.
    SceneObject::Destroy(parent);

    EXPECT_TRUE(parent->IsDestroyed());
    EXPECT_FALSE(hp);
    EXPECT_EQ(hp.Get(), nullptr);
    EXPECT_FALSE(probe);
    EXPECT_EQ(SceneObject::Find("parent"), nullptr);
    EXPECT_TRUE(hg);  // children go with their parent when the frame ends
    EXPECT_THAT(journal, IsEmpty());

    StepFrames(1);
    // The parent has no first, frame or after entry because it already counts as destroyed, but
    // its children live through the rest of the frame before they go with it.
    EXPECT_THAT(
        journal,
        ElementsAre("c.first", "g.first", "c.frame", "g.frame", "c.after", "g.after",  // rest of the frame
                    "p.disable", "c.disable", "g.disable", "p.destroy", "c.destroy", "g.destroy"));
    EXPECT_FALSE(hg);
    EXPECT_EQ(SceneObject::Find("grandchild"), nullptr);
    EXPECT_EQ(Scenes::GetActive()->GetObjectCount(), 0u);
}

TEST_F(DestructionTest, ImmediateDestroyOfSubtreeDetachesItFromItsParent) {
    Handle<SceneObject> hc(child), hg(grandchild);
    SceneObject::DestroyImmediate(child);
    EXPECT_THAT(journal, ElementsAre("c.disable", "g.disable", "c.destroy", "g.destroy"));
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hg);
    EXPECT_EQ(parent->GetNode().GetChildCount(), 0u);
    EXPECT_EQ(Scenes::GetActive()->GetObjectCount(), 1u);
    StepFrames(1);  // the parent carries on
    // The parent gets its first-frame call only now, since no frame had run before the child was
    // destroyed. The child's entries must not appear a second time.
    EXPECT_THAT(journal, ElementsAre("c.disable", "g.disable", "c.destroy", "g.destroy", "p.first", "p.frame",
                                     "p.after"));
}

TEST_F(DestructionTest, DestroyingOneComponentKeepsTheObject) {
    auto* extra = child->AddComponent<Probe>(journal, "x");
    journal.clear();
    // Passing a component removes just that one, at the end of the frame. Until then it stays
    // attached but gets no more frame calls, while its neighbour x runs as usual.
    SceneObject::Destroy(child->GetComponent<Probe>());
    EXPECT_EQ(child->GetComponent<Probe>(), extra);  // destroyed ones are no longer found
    StepFrames(1);
    EXPECT_EQ(child->GetComponentCount(), 1u);
    EXPECT_FALSE(child->IsDestroyed());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "c.destroy"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "c.frame"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "x.frame"), 1);

    journal.clear();
    SceneObject::DestroyImmediate(extra);
    EXPECT_THAT(journal, ElementsAre("x.disable", "x.destroy"));
    EXPECT_EQ(child->GetComponentCount(), 0u);
}

// The grandchild is requested on its own and again as part of the parent's subtree, and the parent
// twice. Each object must still get exactly one destroy call, and null requests do nothing.
TEST_F(DestructionTest, RepeatedAndOverlappingRequestsDestroyOnce) {
    SceneObject::Destroy(grandchild);
    SceneObject::Destroy(parent);
    SceneObject::Destroy(parent);
    SceneObject::Destroy(nullptr);
    SceneObject::DestroyImmediate(nullptr);
    StepFrames(1);
    for (const char* call : {"p.destroy", "c.destroy", "g.destroy"})
        EXPECT_EQ(std::count(journal.begin(), journal.end(), call), 1) << call;
}

TEST_F(DestructionTest, DestroyRequestedFromOnDestroyHappensInTheSameFrame) {
    SceneObject* other = SceneObject::Create("other");
    other->AddComponent<Probe>(journal, "o");
    // This request arrives while the end-of-frame destruction is already running. Working from a
    // list fixed at its start would leave the other object alive until the next frame.
    parent->GetComponent<Probe>()->On("destroy", [&] { SceneObject::Destroy(other); });
    Handle<SceneObject> ho(other);
    SceneObject::Destroy(parent);
    StepFrames(1);
    EXPECT_FALSE(ho);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "o.destroy"), 1);
    EXPECT_EQ(Scenes::GetActive()->GetObjectCount(), 0u);
}

// The grandchild is already part of a tree being destroyed when the nested request comes. Obeying
// it would free the object in the middle of the walk and put its destroy call ahead of its
// parents'.
TEST_F(DestructionTest, ImmediateDestroyFromOnDisableOfTheSameTreeIsIgnored) {
    parent->GetComponent<Probe>()->On("disable", [&] { SceneObject::DestroyImmediate(grandchild); });
    SceneObject::DestroyImmediate(parent);
    EXPECT_THAT(journal,
                ElementsAre("p.disable", "c.disable", "g.disable", "p.destroy", "c.destroy", "g.destroy"));
}

TEST_F(DestructionTest, StaleHandleNeverReachesFreedMemory) {
    Handle<SceneObject> stale(child);
    Handle<Probe> staleProbe(child->GetComponent<Probe>());
    SceneObject::DestroyImmediate(child);
    EXPECT_EQ(stale.Get(), nullptr);
    EXPECT_EQ(stale, nullptr);
    // Get reports a dead target as null, but using the handle as a pointer throws, so a forgotten
    // check shows up as an error and not as a read of freed memory.
    EXPECT_THROW((void)stale->GetName(), std::runtime_error);
    EXPECT_THROW((void)*staleProbe, std::runtime_error);
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// Overrides nothing, so freeing it at exit runs no test code, only the engine's own clean-up.
class Plain : public Component {};

// Objects still alive when the process ends are freed by static destruction; that must not touch
// engine state that is already gone (the sanitizer build turns such a fault into a failed exit).
TEST(WorldExitTest, ObjectsLeftAtExitAreFreedCleanly) {
    // This style runs the test binary again for the child process, so its statics are set up
    // afresh instead of being copied by a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of static objects, which abort would skip, so the left-over
    // objects really are freed on the way out.
    EXPECT_EXIT(
        {
            SceneObject* o = SceneObject::Create("left over");
            o->AddComponent<Plain>();
            SceneObject::Create("child", &o->GetNode())->AddComponent<Plain>();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine::test
