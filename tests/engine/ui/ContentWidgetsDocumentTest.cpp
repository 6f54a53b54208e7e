// The content widgets as templates author them: references between them resolve at instantiation
// and the group keeps one toggle on however the document set them.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Image.h"
#include "engine/ui/Registration.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::ui {
namespace {

class ContentWidgetsDocumentTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterComponents();
    }
};

TEST_F(ContentWidgetsDocumentTest, TogglesJoinTheirGroupAndTheScrollViewFindsItsContent) {
    const auto doc = ObjectDocument::Parse(
        R"({"name": "Screen", "components": [{"type": "RectNode"}, {"type": "ToggleGroup"}],
      "children": [
        {"name": "A", "components": [{"type": "RectNode"}, {"type": "Toggle", "fields": {"isOn": true,
           "graphic": {"ref": "A/Check", "component": "Image"}, "group": {"ref": "", "component": "ToggleGroup"}}}],
         "children": [{"name": "Check", "components": [{"type": "RectNode"}, {"type": "Image"}]}]},
        {"name": "B", "components": [{"type": "RectNode"}, {"type": "Toggle", "fields": {"isOn": true,
           "graphic": {"ref": "B/Check", "component": "Image"}, "group": {"ref": "", "component": "ToggleGroup"}}}],
         "children": [{"name": "Check", "components": [{"type": "RectNode"}, {"type": "Image"}]}]},
        {"name": "List", "components": [{"type": "RectNode"}, {"type": "RectMask"},
           {"type": "ScrollView", "fields": {"content": {"ref": "List/Content", "component": "RectNode"}, "horizontal": true}}],
         "children": [{"name": "Content", "components": [{"type": "RectNode"}]}]}]})",
        "screen.json");
    LogCapture log;
    SceneObject* screen = doc->Instantiate();
    auto* group = screen->GetComponent<ToggleGroup>();
    ASSERT_EQ(group->GetToggles().size(), 2u);
    // Both were authored on: the first keeps it, and each check mark shows its own toggle's state.
    auto* a = screen->GetNode().Find("A")->GetSceneObject().GetComponent<Toggle>();
    auto* b = screen->GetNode().Find("B")->GetSceneObject().GetComponent<Toggle>();
    EXPECT_TRUE(a->GetIsOn());
    EXPECT_FALSE(b->GetIsOn());
    EXPECT_TRUE(screen->GetNode().Find("A/Check")->GetSceneObject().GetComponent<Image>()->IsEnabled());
    EXPECT_FALSE(screen->GetNode().Find("B/Check")->GetSceneObject().GetComponent<Image>()->IsEnabled());
    auto* scroll = screen->GetNode().Find("List")->GetSceneObject().GetComponent<ScrollView>();
    EXPECT_EQ(scroll->GetContent(), RectNode::Of(screen->GetNode().Find("List/Content")->GetSceneObject()));
    EXPECT_TRUE(scroll->horizontal);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // Content elsewhere than below the view cannot scroll: one error line naming both.
    const auto stray = ObjectDocument::Parse(R"({"name": "Screen", "components": [{"type": "RectNode"}],
      "children": [{"name": "List", "components": [{"type": "RectNode"},
           {"type": "ScrollView", "fields": {"content": {"ref": "Other", "component": "RectNode"}}}]},
        {"name": "Other", "components": [{"type": "RectNode"}]}]})",
                                             "stray.json");
    stray->Instantiate();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "scroll view \"List\": its content \"Other\" is not a child"));
}

TEST_F(ContentWidgetsDocumentTest, BadWidgetFieldsFailTheDocumentNamingTheField) {
    const struct {
        const char* fields;
        const char* type;
        const char* fragment;
    } cases[] = {
        {R"({"content": null})", "ScrollView", "/components/1/fields/content"},
        {R"({"content": {"ref": "", "component": "RectNode"}, "decelerationRate": 1})", "ScrollView",
         "/components/1/fields/decelerationRate"},
        {R"({"center": "Mirror"})", "NineSliceImage", "/components/1/fields/center"},
        {R"({"sprite": "a:b:c"})", "NineSliceImage", "/components/1/fields/sprite"},
        {R"({"group": {"ref": "", "component": "RectNode"}})", "Toggle", "/components/1/fields/group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const std::string text =
            std::string(R"({"name": "S", "components": [{"type": "RectNode"}, {"type": ")") + c.type +
            R"(", "fields": )" + c.fields + "}]}";
        try {
            ObjectDocument::Parse(text, "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const DocumentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
        }
    }
}

// Travel along x: 0 shows the content's left end, 1 its right end; content no larger than the view
// stays at the view's left and top and does not move.
TEST_F(ContentWidgetsDocumentTest, AHorizontalListTravelsBetweenItsEndsAndAShortOneStays) {
    const auto doc = ObjectDocument::Parse(R"({"name": "View", "components": [
        {"type": "RectNode", "fields": {"width": 400, "height": 200}},
        {"type": "ScrollView", "fields": {"content": {"ref": "Content", "component": "RectNode"}, "horizontal": true, "vertical": true}}],
      "children": [{"name": "Content", "components": [{"type": "RectNode", "fields": {"anchors": [0, 1, 0, 1], "pivotX": 0, "pivotY": 1, "width": 1000, "height": 100}}]}]})",
                                           "row.json");
    SceneObject* view = doc->Instantiate();
    auto* scroll = view->GetComponent<ScrollView>();
    RectNode* content = scroll->GetContent();
    EXPECT_EQ(scroll->GetNormalizedPosition(), glm::vec2(0.0f));
    scroll->SetNormalizedPosition({1, 1});
    // The right end shows: the content's right edge on the view's right edge (600 to the left).
    EXPECT_FLOAT_EQ(content->GetAnchoredPosition().x, -600.0f);
    // Shorter than the view vertically: it keeps to the top whatever is asked.
    EXPECT_FLOAT_EQ(content->GetAnchoredPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(scroll->GetNormalizedPosition().y, 0.0f);
    scroll->SetNormalizedPosition({0.25f, 0.5f});
    EXPECT_FLOAT_EQ(content->GetAnchoredPosition().x, -150.0f);
    EXPECT_NEAR(scroll->GetNormalizedPosition().x, 0.25f, 1e-6f);
}

}  // namespace
}  // namespace engine::ui
