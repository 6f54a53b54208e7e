/*
 * Exercises the scene object helpers on small hand-built trees: visibility by scale, layer
 * changes, pose resets and component lookup that adds on demand. Each test puts an object in a
 * state the helper has to override, such as inactive, scaled or under a moved parent, then reads
 * the result back from the object or its node.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "shell/util/SceneObjectExtension.h"
#include "tests/support/engine/EngineFixture.h"

namespace Orn {
namespace {

using engine::SceneObject;

class SceneObjectExtensionTest : public engine::test::EngineTest {};

// Visibility is carried by the local scale, not by the active flag: hiding writes zero and showing
// writes one, so a scale set earlier is lost after a hide and show.
TEST_F(SceneObjectExtensionTest, HidingKeepsObjectActiveAndShowingRestoresUnitScale) {
    SceneObject* panel = SceneObject::Create("panel");
    panel->GetNode().SetLocalScale(glm::vec3(2.0f));
    panel->SetActive(false);

    SceneObjectExtension::SetVisible(*panel, false);
    EXPECT_TRUE(panel->IsActiveSelf()) << "hiding activates an inactive object";
    EXPECT_FALSE(SceneObjectExtension::IsVisible(*panel));
    EXPECT_EQ(panel->GetNode().GetLocalScale(), glm::vec3(0.0f));

    SceneObjectExtension::SetVisible(panel->GetNode(), true);
    EXPECT_TRUE(SceneObjectExtension::IsVisible(*panel));
    EXPECT_EQ(panel->GetNode().GetLocalScale(), glm::vec3(1.0f)) << "scale one, not the authored 2";
}

// The check has a tolerance, so 1e-6 on all axes is hidden, while 0.01 on a single axis is enough
// to be visible.
TEST_F(SceneObjectExtensionTest, NearlyZeroScaleCountsAsHidden) {
    SceneObject* o = SceneObject::Create("o");
    o->GetNode().SetLocalScale(glm::vec3(1e-6f));
    EXPECT_FALSE(SceneObjectExtension::IsVisible(*o));
    o->GetNode().SetLocalScale(glm::vec3(0.0f, 0.0f, 0.01f));
    EXPECT_TRUE(SceneObjectExtension::IsVisible(*o));
}

// The last argument decides whether the layer change goes below the object. The child is inactive
// to prove that the walk does not skip it or what hangs under it.
TEST_F(SceneObjectExtensionTest, SetLayerOnObjectOrWholeTreeIncludingInactive) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* child = SceneObject::Create("child", &root->GetNode());
    SceneObject* grandchild = SceneObject::Create("grandchild", &child->GetNode());
    child->SetActive(false);

    SceneObjectExtension::SetLayer(*root, 5, false);
    EXPECT_EQ(root->GetLayer(), 5);
    EXPECT_EQ(child->GetLayer(), 0);

    SceneObjectExtension::SetLayer(*root, 7, true);
    EXPECT_EQ(root->GetLayer(), 7);
    EXPECT_EQ(child->GetLayer(), 7);
    EXPECT_EQ(grandchild->GetLayer(), 7);
}

TEST_F(SceneObjectExtensionTest, NormalizeResetsLocalOrWorldPose) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->GetNode().SetLocalPosition({1, 2, 3});
    parent->GetNode().SetLocalRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
    SceneObject* child = SceneObject::Create("child", &parent->GetNode());
    child->GetNode().SetLocalPosition({4, 0, 0});
    child->GetNode().SetLocalScale({3, 3, 3});

    // Works on the world pose: the child ends at the world origin although its parent stands at
    // (1, 2, 3) and is rotated.
    SceneObjectExtension::Normalize(child->GetNode());
    const glm::vec3 world = child->GetNode().GetPosition();
    EXPECT_NEAR(glm::length(world), 0.0f, 1e-5f);
    const glm::quat rotation = child->GetNode().GetRotation();
    // A quaternion and its negative are the same rotation, so w may be 1 or -1 for identity.
    EXPECT_NEAR(std::abs(rotation.w), 1.0f, 1e-5f);
    EXPECT_EQ(child->GetNode().GetLocalScale(), glm::vec3(1.0f));

    // Clears the local position instead, which puts the child exactly where its parent is.
    SceneObjectExtension::NormalizeLocal(child->GetNode());
    EXPECT_EQ(child->GetNode().GetLocalPosition(), glm::vec3(0.0f));
    EXPECT_EQ(child->GetNode().GetPosition(), glm::vec3(1, 2, 3));
}

struct Marker : engine::Component {};

TEST_F(SceneObjectExtensionTest, GetAddComponentAddsOnlyWhenMissing) {
    SceneObject* o = SceneObject::Create("o");
    Marker* first = SceneObjectExtension::GetAddComponent<Marker>(*o);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SceneObjectExtension::GetAddComponent<Marker>(*o), first);
    EXPECT_EQ(o->GetComponents<Marker>().size(), 1u);
}

}  // namespace
}  // namespace Orn
