// The validation build's walk of the lifecycle lists: it must see real breakage, not only pass.
#include <gtest/gtest.h>

#include <utility>

#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

#if ORN_VALIDATE

// The tests reach past the public interface into the shared world state, break one bookkeeping
// rule by hand and read the text the walk returns: an empty string means every rule held.
class LifecycleValidationTest : public EngineTest {
protected:
    Journal journal;
};

TEST_F(LifecycleValidationTest, AHealthyWorldPassesAfterEveryKindOfChange) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* child = SceneObject::Create("child", &root->GetNode());
    root->AddComponent<Probe>(journal, "a");
    auto* b = child->AddComponent<Probe>(journal, "b");
    StepFrames(1);
    child->SetActive(false);
    // Destroy waits for the end of the next frame, whereas DestroyImmediate below acts at once, so
    // both ways of removal are covered.
    SceneObject::Destroy(b);
    StepFrames(1);
    SceneObject::DestroyImmediate(root);
    EXPECT_EQ(detail::WorldAccess::FindBrokenLifecycleRule(), "");
}

TEST_F(LifecycleValidationTest, SwappedComponentListSlotsAreFound) {
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Probe>(journal, "a");
    o->AddComponent<Probe>(journal, "b");
    auto& list = detail::State().components;
    // This must stop the test when it fails: the sizes are unsigned, so size() - 2 on a shorter
    // list would wrap to a huge index.
    ASSERT_GE(list.size(), 2u);
    // Only the pointers move; the index each component remembers stays as it was, so both now
    // disagree with their slot.
    std::swap(list[list.size() - 1], list[list.size() - 2]);
    EXPECT_NE(detail::WorldAccess::FindBrokenLifecycleRule().find("believes it is at"), std::string::npos);
    // The same swap undoes itself. The empty report that follows shows that nothing else was
    // broken.
    std::swap(list[list.size() - 1], list[list.size() - 2]);
    EXPECT_EQ(detail::WorldAccess::FindBrokenLifecycleRule(), "");
}

TEST_F(LifecycleValidationTest, AMiscountedHoleIsFound) {
    SceneObject::Create("o")->AddComponent<Probe>(journal, "a");
    // The count goes up although no slot was emptied, so it is one more than the walk can find.
    ++detail::State().holes;
    EXPECT_NE(detail::WorldAccess::FindBrokenLifecycleRule().find("empty slots"), std::string::npos);
    // Restored by hand because the fixture still has to take down a world that uses this count.
    --detail::State().holes;
}

TEST_F(LifecycleValidationTest, APassListOutOfStepWithTheComponentListIsFound) {
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Probe>(journal, "a");
    o->AddComponent<Probe>(journal, "b");
    auto& physics = detail::State().passComponents[detail::kPhysicsPass];
    ASSERT_GE(physics.size(), 2u);
    std::swap(physics[physics.size() - 1], physics[physics.size() - 2]);
    EXPECT_NE(detail::WorldAccess::FindBrokenLifecycleRule().find("believes it is at"), std::string::npos);
    std::swap(physics[physics.size() - 1], physics[physics.size() - 2]);
    // The pointer is kept so that the component can return to the very slot it left. Meanwhile it
    // is still in the main list, which is how the walk notices its absence here.
    Component* last = physics.back();
    physics.pop_back();
    EXPECT_NE(detail::WorldAccess::FindBrokenLifecycleRule().find("missing from pass list"),
              std::string::npos);
    physics.push_back(last);
    EXPECT_EQ(detail::WorldAccess::FindBrokenLifecycleRule(), "");
}

#endif

}  // namespace
}  // namespace engine::test
