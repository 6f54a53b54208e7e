/*
 * Builds small widget trees in code or from JSON documents and checks the geometry, events and
 * errors that come out. UIToolkitTest supplies a 200 x 100 parent and children under it, so the
 * expected numbers can be worked out by hand from that size. UIDocumentTest adds component
 * registration, which has to happen before a document can name widget types. Setters are mostly
 * checked straight away, whereas changes to a parent or to plain public fields take effect through
 * RebuildLayout, Rebuild or Apply. Document tests go through Parse and then Instantiate, and which
 * of the two reports a fault is part of what they check.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RatioFrame.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Registration.h"
#include "engine/ui/Slider.h"
#include "engine/ui/SpriteRef.h"
#include "engine/ui/Text.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::ui {
namespace {

// Tolerance for plain layout arithmetic. Checks that pass through rotation, scale or a multiplied
// canvas size use wider ones.
constexpr float kEps = 1e-4f;

class UIToolkitTest : public test::EngineTest {
protected:
    // A parent 200 x 100 centred at the origin.
    RectNode& Parent() {
        SceneObject* o = SceneObject::Create("Parent");
        auto* r = o->AddComponent<RectNode>();
        r->SetSizeDelta({200, 100});
        return *r;
    }
    // The child hangs under the parent's node from its creation, so its anchors refer to the
    // parent's rectangle. Its size stays at the component's default until the test sets it.
    RectNode& Child(RectNode& parent, const char* name = "Child") {
        return *SceneObject::Create(name, &parent.GetNode())->AddComponent<RectNode>();
    }
};

// With anchors at opposite corners, the offsets act as insets and the size is derived: 200 - 10 -
// 30 = 160 wide and 100 - 20 - 40 = 40 high. A positive minimum and a negative maximum both shrink
// the rectangle.
TEST_F(UIToolkitTest, StretchedNodeFollowsItsOffsetsAndPivot) {
    RectNode& parent = Parent();
    RectNode& child = Child(parent);
    child.SetAnchorMin({0, 0});
    child.SetAnchorMax({1, 1});
    child.SetOffsetMin({10, 20});
    child.SetOffsetMax({-30, -40});
    const Rect r = child.GetRect();
    EXPECT_NEAR(r.width, 200 - 10 - 30, kEps);
    EXPECT_NEAR(r.height, 100 - 20 - 40, kEps);
    EXPECT_NEAR(child.GetOffsetMin().x, 10, kEps);
    EXPECT_NEAR(child.GetOffsetMax().y, -40, kEps);
    // The pivot (centre) sits in the middle of the inset rectangle, relative to the parent's centre.
    const glm::vec3 p = child.GetNode().GetLocalPosition();
    // The edges lie at -90 and 70 across and at -30 and 10 upwards, so the centre is at -10 on
    // both axes.
    EXPECT_NEAR(p.x, (-100 + 10 + 100 - 30) * 0.5f, kEps);
    EXPECT_NEAR(p.y, (-50 + 20 + 50 - 40) * 0.5f, kEps);
    // Moving one corner keeps the other.
    child.SetOffsetMax({0, 0});
    // The rectangle grows from 160 x 40 to 190 x 80. Size and pivot position must change together,
    // or the lower-left corner would drift away from 10, 20.
    EXPECT_NEAR(child.GetOffsetMin().x, 10, kEps);
    EXPECT_NEAR(child.GetOffsetMin().y, 20, kEps);
}

// Both anchors sit on the parent's upper-right corner, so the child's x is half the parent's
// width: 100 at first, then 200 once the parent is 400 wide. The rebuild comes before the second
// check because the resize was made on the parent, not on the child.
TEST_F(UIToolkitTest, ParentResizeReachesChildrenOnLayoutRebuild) {
    RectNode& parent = Parent();
    RectNode& child = Child(parent);
    child.SetAnchorMin({1, 1});
    child.SetAnchorMax({1, 1});
    child.SetAnchoredPosition({0, 0});
    EXPECT_NEAR(child.GetNode().GetLocalPosition().x, 100, kEps);
    parent.SetSizeDelta({400, 100});
    RebuildLayout(parent.GetSceneObject());
    EXPECT_NEAR(child.GetNode().GetLocalPosition().x, 200, kEps);
}

// The old parent is scaled and rotated while the new one is neither, so the child can keep its
// world pose only if its local position, rotation and scale are all recomputed. Its 40-unit width
// must stay as it is, because the factor of 2 moves into the local scale.
TEST_F(UIToolkitTest, ReparentingKeepsWorldPoseAndSize) {
    RectNode& a = Parent();
    a.GetNode().SetLocalScale({2, 2, 1});
    a.GetNode().SetLocalRotation(glm::angleAxis(0.3f, glm::vec3(0, 0, 1)));
    RectNode& moved = Child(a, "Moved");
    moved.SetAnchoredPosition({15, -5});
    moved.SetSizeDelta({40, 30});
    SceneObject* other = SceneObject::Create("Other");
    auto* b = other->AddComponent<RectNode>();
    b->SetSizeDelta({500, 500});
    b->SetAnchoredPosition({70, 10});
    const glm::vec3 worldPos = moved.GetNode().GetPosition();
    const glm::vec3 worldScale = moved.GetNode().GetLossyScale();
    moved.SetParent(&b->GetNode(), true);
    EXPECT_NEAR(glm::distance(moved.GetNode().GetPosition(), worldPos), 0, 1e-3f);
    EXPECT_NEAR(glm::distance(moved.GetNode().GetLossyScale(), worldScale), 0, 1e-3f);
    EXPECT_NEAR(moved.GetRect().width, 40, kEps);
    // The layout reproduces the kept pose.
    RebuildLayout(*other);
    EXPECT_NEAR(glm::distance(moved.GetNode().GetPosition(), worldPos), 0, 1e-3f);
}

// On a 540 x 1920 screen the width alone gives a scale of 0.5 and the height alone gives 1. The
// match value is a plain field, so each change needs Apply before the canvas shows it.
TEST_F(UIToolkitTest, ScalerInterpolatesBetweenWidthAndHeight) {
    SceneObject* o = SceneObject::Create("Canvas");
    auto* scaler = o->AddComponent<CanvasScaler>();
    auto* canvas = o->AddComponent<Canvas>();
    canvas->SetScreenSize({540, 1920});
    EXPECT_NEAR(canvas->GetScaleFactor(), 0.5f, kEps);  // match width
    scaler->matchWidthOrHeight = 1;
    scaler->Apply();
    EXPECT_NEAR(canvas->GetScaleFactor(), 1.0f, kEps);
    scaler->matchWidthOrHeight = 0.5f;
    scaler->Apply();
    // Halfway between the logarithms of 0.5 and 1 is 2^-0.5, about 0.707; a linear blend would
    // give 0.75.
    EXPECT_NEAR(canvas->GetScaleFactor(), std::sqrt(0.5f), kEps);  // logarithmic blend
    const Rect r = RectNode::Of(*o)->GetRect();
    // The canvas rectangle is measured in scaled units, about 764 wide here, and multiplying by
    // the scale factor gives the screen width back.
    EXPECT_NEAR(r.width * canvas->GetScaleFactor(), 540, 1e-2f);
    EXPECT_THROW(canvas->SetScreenSize({0, 100}), std::invalid_argument);
}

// Of the three SetValue calls, the repeated 0.25 is silent and 7 is reported as the clamped 1. The
// last call, without notification, still has to move the fill, whose right anchor carries the
// value while the left one stays at 0.
TEST_F(UIToolkitTest, SliderClampsMovesItsFillAndNotifiesChanges) {
    RectNode& bar = Parent();
    RectNode& fill = Child(bar, "Fill");
    auto* slider = bar.GetSceneObject().AddComponent<Slider>();
    slider->SetFillRect(&fill);
    std::vector<float> heard;
    slider->AddValueChangedListener([&](float v) { heard.push_back(v); });
    slider->SetValue(0.25f);
    slider->SetValue(0.25f);
    slider->SetValue(7.0f);
    slider->SetValueWithoutNotify(0.5f);
    EXPECT_EQ(heard, (std::vector<float>{0.25f, 1.0f}));
    EXPECT_FLOAT_EQ(fill.GetAnchorMax().x, 0.5f);
    EXPECT_FLOAT_EQ(fill.GetAnchorMin().x, 0.0f);
}

// An exception from one listener is logged and must not stop the next one, so the click still
// counts as done and the counter reaches 1.
TEST_F(UIToolkitTest, ButtonRunsEveryListenerOnlyWhenItCanBeClicked) {
    SceneObject* o = SceneObject::Create("Button");
    auto* button = o->AddComponent<Button>();
    int clicks = 0;
    button->AddClickListener([] { throw std::runtime_error("first listener fails"); });
    button->AddClickListener([&] { ++clicks; });
    LogCapture log;
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "first listener fails"));
    button->SetInteractable(false);
    EXPECT_FALSE(button->Click());
    // Interaction is switched on again first, so that the next refusal can come only from the
    // inactive object.
    button->SetInteractable(true);
    o->SetActive(false);
    EXPECT_FALSE(button->Click());
    EXPECT_EQ(clicks, 1);
}

// The three notifications come from the first text, the font size and the colour. Setting an equal
// text or an equal alpha must not cause the vertices to be built again.
TEST_F(UIToolkitTest, TextChangesMarkVerticesDirtyOnce) {
    SceneObject* o = SceneObject::Create("Label");
    auto* text = o->AddComponent<Text>();
    int heard = 0;
    text->AddVerticesDirtyListener([&](Graphic&) { ++heard; });
    text->SetText("a");
    text->SetText("a");
    text->SetFontSize(40);
    text->SetColor({1, 0, 0, 1});
    text->SetAlpha(1);  // unchanged colour
    EXPECT_EQ(heard, 3);
}

// The ratio is width divided by height. The cases run in order on one child, and each starts from
// the size the previous one left: the first turns 60 x 10 into 60 x 30, and only from that height
// does the second give a width of 60.
TEST_F(UIToolkitTest, RatioFrameModes) {
    RectNode& parent = Parent();  // 200 x 100
    RectNode& child = Child(parent);
    child.SetSizeDelta({60, 10});
    auto* fitter = child.GetSceneObject().AddComponent<RatioFrame>();
    fitter->SetAspectRatio(2);
    struct Case {
        AspectMode mode;
        float width, height;
    };
    for (const Case c :
         {Case{AspectMode::WidthControlsHeight, 60, 30}, Case{AspectMode::HeightControlsWidth, 60, 30},
          Case{AspectMode::FitInParent, 200, 100}, Case{AspectMode::EnvelopeParent, 200, 100}}) {
        fitter->SetAspectMode(c.mode);
        EXPECT_NEAR(child.GetRect().width, c.width, kEps) << static_cast<int>(c.mode);
        EXPECT_NEAR(child.GetRect().height, c.height, kEps) << static_cast<int>(c.mode);
    }
    // The parent's own ratio is 2, so fitting and enveloping gave the same size above. A ratio of
    // 4 separates them: fitting keeps the width of 200 and lowers the height to 50, while
    // enveloping keeps the height of 100 and widens to 400.
    fitter->SetAspectRatio(4);
    fitter->SetAspectMode(AspectMode::FitInParent);
    EXPECT_NEAR(child.GetRect().height, 50, kEps);
    fitter->SetAspectMode(AspectMode::EnvelopeParent);
    EXPECT_NEAR(child.GetRect().width, 400, kEps);
    EXPECT_THROW(fitter->SetAspectRatio(0), std::invalid_argument);
}

// The inactive child takes neither width nor spacing, so B starts at 45 and not at 85. Positions
// refer to the centre pivot, hence the extra 15, half of a child's width.
TEST_F(UIToolkitTest, LayoutGroupStacksOnlyActiveChildren) {
    RectNode& parent = Parent();
    auto* group = parent.GetSceneObject().AddComponent<LayoutGroup>();
    group->axis = LayoutAxis::Horizontal;
    group->spacing = 10;
    group->padding = {5, 0, 0, 0};
    RectNode& a = Child(parent, "A");
    RectNode& hidden = Child(parent, "Hidden");
    RectNode& b = Child(parent, "B");
    for (RectNode* r : {&a, &hidden, &b}) r->SetSizeDelta({30, 20});
    hidden.GetSceneObject().SetActive(false);
    EXPECT_EQ(group->CollectChildren(), (std::vector<RectNode*>{&a, &b}));
    group->Rebuild();
    // Left edges: 5 and 5 + 30 + 10, from the group's left edge at -100.
    EXPECT_NEAR(a.GetNode().GetLocalPosition().x, -100 + 5 + 15, kEps);
    EXPECT_NEAR(b.GetNode().GetLocalPosition().x, -100 + 45 + 15, kEps);
    group->centerChildren = true;
    // The left padding of 5 is removed so that the centred row, 30 + 10 + 30 = 70 wide, starts
    // exactly at -35.
    group->padding = glm::vec4(0);
    group->Rebuild();
    EXPECT_NEAR(a.GetNode().GetLocalPosition().x, -35 + 15, kEps);  // 70 wide, centred
}

class UIDocumentTest : public UIToolkitTest {
protected:
    // The base fixture is set up first, then the widget types are registered so that documents can
    // refer to them by name.
    void SetUp() override {
        UIToolkitTest::SetUp();
        RegisterComponents();
    }
};

// The slider refers to an object that appears later in the document, so the reference has to be
// resolved across the whole tree. The fill is written with a right anchor of 0; the slider's value
// moves it to 0.5, which makes 150 of the bar's 300 units.
TEST_F(UIDocumentTest, TemplateBuildsWidgetsAndWiresReferences) {
    const auto doc = ObjectDocument::Parse(R"({"name": "Bar", "components": [
        {"type": "RectNode", "fields": {"width": 300, "height": 20}},
        {"type": "Slider", "fields": {"value": 0.5, "fillRect": {"ref": "Fill", "component": "RectNode"}}}],
      "children": [{"name": "Fill", "components": [
        {"type": "RectNode", "fields": {"anchors": [0, 0, 0, 1], "offsets": [0, 0, 0, 0]}},
        {"type": "Text", "fields": {"text": "hi", "alignment": "MiddleCenter", "fontSize": 30}}]}]})",
                                           "Bar.json");
    SceneObject* bar = doc->Instantiate();
    auto* slider = bar->GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    RebuildLayout(*bar);
    EXPECT_NEAR(slider->GetFillRect()->GetRect().width, 150, kEps);
    auto* text = bar->GetNode().Find("Fill")->GetSceneObject().GetComponent<Text>();
    EXPECT_EQ(text->GetAlignment(), TextAlignment::MiddleCenter);
}

// Origin 2 is valid with Radial360, although the next test has it refused with Vertical: the
// allowed range depends on the fill method.
TEST_F(UIDocumentTest, ImageFillFieldsReachTheWidget) {
    const auto doc = ObjectDocument::Parse(R"({"name": "Cooldown", "components": [{"type": "Image", "fields":
        {"fillMethod": "Radial360", "fillOrigin": 2, "fillAmount": 0.25, "fillClockwise": false}}]})",
                                           "Cooldown.json");
    const Image* image = doc->Instantiate()->GetComponent<Image>();
    EXPECT_EQ(image->GetFillMethod(), FillMethod::Radial360);
    EXPECT_EQ(image->GetFillOrigin(), 2);
    EXPECT_FLOAT_EQ(image->GetFillAmount(), 0.25f);
    EXPECT_FALSE(image->GetFillClockwise());
}

// Each document has one fault in its first component, such as an unknown name, a value out of
// range, or offsets together with a width. Parse itself must refuse it, before anything is
// instantiated, and the error must lead to the field.
TEST_F(UIDocumentTest, BadFieldsFailTheDocumentWithTheirPlace) {
    const char* bad[] = {
        R"({"name": "A", "components": [{"type": "Text", "fields": {"alignment": "Sideways"}}]})",
        R"({"name": "A", "components": [{"type": "Image", "fields": {"sprite": "no-colon"}}]})",
        R"({"name": "A", "components": [{"type": "RatioFrame", "fields": {"mode": 9}}]})",
        R"({"name": "A", "components": [{"type": "Image", "fields": {"fillMethod": "Diagonal"}}]})",
        R"({"name": "A", "components": [{"type": "Image", "fields": {"fillMethod": "Vertical", "fillOrigin": 2}}]})",
        R"({"name": "A", "components": [{"type": "Image", "fields": {"fillAmount": 1.5}}]})",
        R"({"name": "A", "components": [{"type": "RectNode", "fields": {"offsets": [0, 0, 0, 0], "width": 3}}]})",
    };
    for (const char* json : bad) {
        try {
            ObjectDocument::Parse(json, "Bad.json");
            ADD_FAILURE() << json;
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.GetDocument(), "Bad.json");
            EXPECT_NE(e.GetPlace().find("/components/0/fields/"), std::string::npos) << e.what();
        }
    }
}

// The first name has no atlas file, the second finds the atlas but no such sprite in it. Neither
// stops the object from being built.
TEST_F(UIDocumentTest, MissingAtlasOrSpriteIsAnErrorLineAndAnEmptyImage) {
    testing::DeviceSandbox sandbox;
    sandbox.WriteResource("Atlas/Icons.atlas.json", R"({"texture": "Icons.png", "sprites": []})");
    for (const char* sprite : {"Atlas/Missing:logo", "Atlas/Icons:logo"}) {
        const auto doc = ObjectDocument::Parse(
            std::string(R"({"name": "Logo", "components": [{"type": "Image", "fields": {"sprite": ")") +
                sprite + R"("}}]})",
            "Logo.json");
        // Capturing starts after parsing, and anew for each name, so the count covers one
        // instantiation only.
        LogCapture log;
        SceneObject* o = doc->Instantiate();
        EXPECT_FALSE(o->GetComponent<Image>()->GetSprite());
        // This check ends the test on failure, because the next line reads the first log entry.
        ASSERT_EQ(log.Count(LogLevel::Error), 1u) << sprite;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Logo.json")) << log.Entries()[0].text;
        // The cache outlives one pass of the loop, so it is emptied to keep the sandbox's atlas
        // from reaching later lookups.
        SpriteAtlases::ClearCache();
    }
}

}  // namespace
}  // namespace engine::ui
