/*
 * Follows objects through the creation, replacement and unloading of scenes. New root objects go
 * to the active scene, so the tests switch that scene to choose where an object lands. Probes
 * record in the journal which components were shut down and in what order, and look-ups by name
 * confirm what is left. Replacing scenes takes effect at once between frames, but waits for the
 * end of the frame when a component asks for it during one.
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
using ::testing::UnorderedElementsAre;

class SceneTest : public EngineTest {
protected:
    Journal journal;
};

TEST_F(SceneTest, ObjectsGoToAnImplicitDefaultSceneWhenNoneIsLoaded) {
    // Nothing is active until the first object needs a home; creating that object is what brings
    // the default scene into being.
    EXPECT_EQ(Scenes::GetActive(), nullptr);
    SceneObject* o = SceneObject::Create("o");
    ASSERT_NE(Scenes::GetActive(), nullptr);
    EXPECT_EQ(Scenes::GetActive()->GetName(), "Default");
    EXPECT_EQ(o->GetScene(), Scenes::GetActive());
}

TEST_F(SceneTest, NonAdditiveSceneReplacesAllButSurvivors) {
    Scene* first = Scenes::Create("first", false);
    Scene* extra = Scenes::Create("extra", true);
    EXPECT_EQ(Scenes::GetActive(), first);  // additive loads leave the active scene alone

    SceneObject* keptRoot = SceneObject::Create("__Manager__");
    SceneObject* keptChild = SceneObject::Create("kept child", &keptRoot->GetNode());
    keptChild->AddComponent<Probe>(journal, "kept");
    // Called on the child on purpose: keeping it alone would tear it from a parent that is about
    // to be destroyed.
    SceneObject::KeepAcrossScenes(keptChild);  // the whole tree survives, from its root
    SceneObject* doomed = SceneObject::Create("doomed");
    doomed->AddComponent<Probe>(journal, "doomed");
    Handle<SceneObject> hDoomed(doomed);
    // Makes the next root object land in the additive scene, so that the replacement has objects
    // to clear in two scenes.
    Scenes::SetActive(extra);
    SceneObject::Create("doomed too")->AddComponent<Probe>(journal, "doomed2");
    journal.clear();

    // No frame is running, so the old scenes are gone before this returns and the journal can be
    // checked straight away.
    Scene* next = Scenes::Create("next", false);
    EXPECT_THAT(journal,
                ElementsAre("doomed.disable", "doomed.destroy", "doomed2.disable", "doomed2.destroy"));
    EXPECT_FALSE(hDoomed);
    EXPECT_EQ(Scenes::GetActive(), next);
    ASSERT_NE(Scenes::GetSurvivors(), nullptr);
    // "first" and "extra" are both unloaded, additive or not; the survivors' scene is listed next
    // to the new one.
    EXPECT_THAT(Scenes::Loaded(), UnorderedElementsAre(Scenes::GetSurvivors(), next));
    EXPECT_EQ(Scenes::Find("first"), nullptr);
    EXPECT_EQ(SceneObject::Find("__Manager__"), keptRoot);
    EXPECT_EQ(SceneObject::Find("kept child"), keptChild);
    EXPECT_EQ(keptChild->GetScene(), Scenes::GetSurvivors());
    EXPECT_EQ(Scenes::GetSurvivors()->GetRootObjects(), std::vector<SceneObject*>{keptRoot});

    journal.clear();
    StepFrames(1);
    // No frame ran before the replacement, so the kept probe still has its first-frame call to
    // come, and gets no second create or enable.
    EXPECT_THAT(journal, ElementsAre("kept.first", "kept.frame", "kept.after"));
}

TEST_F(SceneTest, ReplacingTheSceneFromInsideAFrameIsDeferredToItsEnd) {
    Scenes::Create("level", false);
    SceneObject* loader = SceneObject::Create("loader");
    auto* probe = loader->AddComponent<Probe>(journal, "loader");
    SceneObject::Create("bystander")->AddComponent<Probe>(journal, "by");
    StepFrames(1);
    journal.clear();

    Handle<SceneObject> hLoader(loader);
    // The loader replaces the very scene it lives in, while its own frame call is still on the
    // stack.
    probe->On("frame", [] { Scenes::Create("menu", false); });
    StepFrames(1);
    // The loader's own call finishes; the bystander is skipped for the rest of the frame.
    EXPECT_THAT(journal,
                ElementsAre("loader.frame", "loader.disable", "loader.destroy", "by.disable", "by.destroy"));
    EXPECT_FALSE(hLoader);
    // Nothing was marked to be kept, so the new scene is the only one loaded.
    ASSERT_EQ(Scenes::Loaded().size(), 1u);
    EXPECT_EQ(Scenes::Loaded()[0]->GetName(), "menu");
}

TEST_F(SceneTest, UnloadingMovesTheActiveSceneOnAndIgnoresUnknownScenes) {
    Scene* a = Scenes::Create("a", false);
    Scene* b = Scenes::Create("b", true);
    // a is still the active scene, because b was loaded additively; the object therefore goes away
    // with a.
    SceneObject::Create("in a")->AddComponent<Probe>(journal, "a");
    // Null is accepted and changes nothing.
    Scenes::Unload(nullptr);
    Scenes::Unload(a);
    Scenes::Unload(a);  // no longer loaded: ignored
    EXPECT_THAT(journal, ElementsAre("a.create", "a.enable", "a.disable", "a.destroy"));
    // The active scene was the one unloaded, so the remaining scene takes over.
    EXPECT_EQ(Scenes::GetActive(), b);
    EXPECT_EQ(Scenes::Find("b"), b);
    EXPECT_EQ(SceneObject::Find("in a"), nullptr);
}

TEST_F(SceneTest, FindReturnsFirstLiveObjectIncludingInactiveOnes) {
    SceneObject* first = SceneObject::Create("twin");
    SceneObject* second = SceneObject::Create("twin");
    second->SetActive(false);
    EXPECT_EQ(SceneObject::Find("twin"), first);
    // Only requested, and no frame runs before the next look-up, so Find has to pass over an
    // object that is still in memory.
    SceneObject::Destroy(first);
    // The second twin is inactive but is found all the same.
    EXPECT_EQ(SceneObject::Find("twin"), second);
    EXPECT_EQ(SceneObject::Find("nobody"), nullptr);
}

TEST_F(SceneTest, ParentingAcrossScenesMovesTheSubtree) {
    Scene* a = Scenes::Create("a", false);
    // Created before b becomes active, so the root belongs to a while the mover and its leaf below
    // belong to b.
    SceneObject* root = SceneObject::Create("root");
    Scene* b = Scenes::Create("b", true);
    Scenes::SetActive(b);
    SceneObject* mover = SceneObject::Create("mover");
    SceneObject* leaf = SceneObject::Create("leaf", &mover->GetNode());
    // Objects under one root share its scene, so the move takes the leaf along and leaves b empty.
    mover->GetNode().SetParent(&root->GetNode());
    EXPECT_EQ(mover->GetScene(), a);
    EXPECT_EQ(leaf->GetScene(), a);
    EXPECT_EQ(b->GetObjectCount(), 0u);
    // Unloading a now destroys the leaf as well, which shows that it is really owned by its new
    // scene and does not merely report it.
    Scenes::Unload(a);
    EXPECT_EQ(SceneObject::Find("leaf"), nullptr);
}

}  // namespace
}  // namespace engine::test
