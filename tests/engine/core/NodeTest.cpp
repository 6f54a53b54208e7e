/*
 * Checks how a node's local position, rotation and scale combine with those of its ancestors, and
 * what changing the parent does to them. Nodes come from SceneObject::Create, so each belongs to
 * an object in the fixture's world, and poses are compared through the two Near overloads because
 * the results carry rounding errors. The later tests turn to the tree itself: refused cycles,
 * look-up by path, and the enable and disable calls that a move under an inactive parent sets off.
 */
#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/string_cast.hpp>

#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

// Used as an absolute tolerance, which suits the small coordinates in these tests; at large ones,
// float spacing alone would exceed it.
constexpr float kEps = 1e-5f;

::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected) {
    // Every axis has to be within the tolerance. A NaN compares false and therefore counts as a
    // failure.
    if (glm::all(glm::lessThan(glm::abs(actual - expected), glm::vec3(kEps))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << glm::to_string(actual) << " != " << glm::to_string(expected);
}

// Same rotation (q and -q are the same rotation).
::testing::AssertionResult Near(const glm::quat& actual, const glm::quat& expected) {
    // For unit quaternions the dot product is 1 or -1 exactly when they describe the same
    // rotation, so its magnitude is compared with 1.
    if (std::abs(std::abs(glm::dot(actual, expected)) - 1.0f) < kEps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << glm::to_string(actual) << " != " << glm::to_string(expected);
}

const glm::quat kQuarterTurnY = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));

class NodeTest : public EngineTest {
protected:
    Node& Make(const char* name, Node* parent = nullptr) {
        return SceneObject::Create(name, parent)->GetNode();
    }
    Journal journal;  // outlives the probes, which write to it until the fixture's reset
};

TEST_F(NodeTest, WorldPoseComposesTranslationRotationScaleOfAncestors) {
    Node& parent = Make("parent");
    parent.SetLocalPosition({1, 2, 3});
    parent.SetLocalRotation(kQuarterTurnY);
    parent.SetLocalScale({2, 2, 2});
    Node& child = Make("child", &parent);
    // Traced through the parent: (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved
    // by (1, 2, 3), which gives (1, 2, 1).
    child.SetLocalPosition({1, 0, 0});
    child.SetLocalRotation(kQuarterTurnY);
    child.SetLocalScale({1, 3, 1});

    // A quarter turn about Y takes +X to -Z; the parent's scale doubles the offset.
    EXPECT_TRUE(Near(child.GetPosition(), {1, 2, 1}));
    EXPECT_TRUE(Near(child.GetRotation(), kQuarterTurnY * kQuarterTurnY));
    // Scales multiply per axis: 2 * 1, 2 * 3, 2 * 1.
    EXPECT_TRUE(Near(child.GetLossyScale(), {2, 6, 2}));
    EXPECT_TRUE(Near(glm::vec3(child.GetLocalToWorld() * glm::vec4(0, 0, 0, 1)), child.GetPosition()));
    // The inverse matrix has to take the child's world position back to its own origin.
    EXPECT_TRUE(Near(glm::vec3(child.GetWorldToLocal() * glm::vec4(1, 2, 1, 1)), {0, 0, 0}));

    child.SetPosition({5, 5, 5});
    EXPECT_TRUE(Near(child.GetPosition(), {5, 5, 5}));
    child.SetRotation(glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(Near(child.GetRotation(), glm::quat(1, 0, 0, 0)));
    // World rotation is parent times local, so a world identity under a quarter turn needs the
    // opposite quarter turn as the local value.
    EXPECT_TRUE(Near(child.GetLocalRotation(), glm::inverse(kQuarterTurnY)));
}

TEST_F(NodeTest, SetParentKeepsWorldPoseOrLocalValues) {
    // Both rounds run in the same world, so nodes named "target" and "moving" exist twice in the
    // second; the test holds references and never looks them up by name.
    for (bool keepWorld : {true, false}) {
        SCOPED_TRACE(keepWorld ? "keepWorld" : "keepLocal");
        Node& target = Make("target");
        target.SetLocalPosition({10, 0, 0});
        target.SetLocalRotation(kQuarterTurnY);
        target.SetLocalScale({2, 2, 2});
        Node& moving = Make("moving");
        moving.SetLocalPosition({1, 2, 3});
        moving.SetLocalScale({4, 4, 4});

        moving.SetParent(&target, keepWorld);
        ASSERT_EQ(moving.GetParent(), &target);
        if (keepWorld) {
            EXPECT_TRUE(Near(moving.GetPosition(), {1, 2, 3}));
            EXPECT_TRUE(Near(moving.GetRotation(), glm::quat(1, 0, 0, 0)));
            EXPECT_TRUE(Near(moving.GetLossyScale(), {4, 4, 4}));
        } else {
            EXPECT_TRUE(Near(moving.GetLocalPosition(), {1, 2, 3}));
            // The local offset (1, 2, 3) doubles to (2, 4, 6); the quarter turn takes +Z to +X and
            // +X to -Z, giving (6, 4, -2); adding the target's position gives (16, 4, -2).
            EXPECT_TRUE(Near(moving.GetPosition(), {10 + 2 * 3, 4, -2 * 1}));
            EXPECT_TRUE(Near(moving.GetLossyScale(), {8, 8, 8}));
        }

        const glm::vec3 world = moving.GetPosition();
        // A node without a parent has equal local and world positions, so after detaching both
        // must match the position noted before, whichever mode attached it.
        moving.SetParent(nullptr, true);
        EXPECT_EQ(target.GetChildCount(), 0u);
        EXPECT_TRUE(Near(moving.GetPosition(), world));
        EXPECT_TRUE(Near(moving.GetLocalPosition(), world));
    }
}

TEST_F(NodeTest, ParentingIntoOwnSubtreeIsRefused) {
    Node& a = Make("a");
    Node& b = Make("b", &a);
    Node& c = Make("c", &b);
    // c is a grandchild of a, so the check has to follow the whole chain of ancestors and not just
    // the direct parent.
    EXPECT_THROW(a.SetParent(&c), std::invalid_argument);
    EXPECT_THROW(a.SetParent(&a), std::invalid_argument);
    // The refusal comes before any change: a is still a root and the chain below it is intact.
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_TRUE(c.IsChildOf(a));
    // A node does not count as its own child, although SetParent refuses that case as well.
    EXPECT_FALSE(a.IsChildOf(a));
}

TEST_F(NodeTest, FindByNameOrPathIncludesInactiveChildren) {
    Node& root = Make("root");
    Node& panel = Make("panel", &root);
    Node& button = Make("button", &panel);
    Node& label = Make("label", &button);
    panel.GetSceneObject().SetActive(false);
    Make("button", &root);  // same name one level up: paths must not confuse the two

    struct Case {
        const char* path;
        Node* expected;
    };
    // Each segment names a direct child of the node reached so far, so "label" alone is not found
    // from the root. An empty segment matches nothing, which rules out doubled, leading and
    // trailing slashes as well as the empty path.
    const Case cases[] = {
        {"panel", &panel},  {"panel/button", &button},  {"panel/button/label", &label},
        {"label", nullptr}, {"panel/missing", nullptr}, {"panel//button", nullptr},
        {"", nullptr},      {"/panel", nullptr},        {"panel/", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(root.Find(c.path), c.expected) << '"' << c.path << '"';
    EXPECT_EQ(button.Find("label"), &label);
    EXPECT_EQ(root.GetChild(0), &panel);
    // An index past the last child yields null and does not throw.
    EXPECT_EQ(root.GetChild(5), nullptr);
}

TEST_F(NodeTest, ReparentingUnderInactiveParentDisablesAndBack) {
    Node& sleeping = Make("sleeping");
    sleeping.GetSceneObject().SetActive(false);
    Node& awake = Make("awake");
    Node& mover = Make("mover");
    mover.GetSceneObject().AddComponent<Probe>(journal, "m");
    // The mover's own active flag never changes. Its probe is disabled because an ancestor is
    // inactive, and enabled again without a second create once the ancestors are active.
    mover.SetParent(&sleeping);
    mover.SetParent(&awake);
    EXPECT_EQ(journal, (Journal{"m.create", "m.enable", "m.disable", "m.enable"}));
}

}  // namespace
}  // namespace engine::test
