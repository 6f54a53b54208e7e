/*
 * Tests widgets that alter text, layout, draw order or hit areas, using a canvas and simulated
 * frames from the pointer fixture. Each widget is added to a small scene, driven through its
 * setters, a layout rebuild, a frame or a raycast, and then judged by the state it leaves on the
 * neighbouring components. PolygonImageTest adds an overlapping pair of boxes, so a ray that
 * misses the polygon is seen to land on the box behind. The last test builds the widgets from JSON
 * templates instead and checks that malformed ones are refused during parsing.
 */
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/UIRenderer.h"
#include "engine/serialize/DocumentError.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/PolygonCollider2D.h"
#include "engine/ui/SortedRenderer.h"
#include "engine/ui/Text.h"
#include "shell/ui/JoystickComponent.h"
#include "shell/ui/PressTriggers.h"
#include "shell/ui/Registration.h"
#include "shell/ui/RichTextAlphaUpdater.h"
#include "shell/ui/UICircleLayoutGroup.h"
#include "shell/ui/UIEffectSort.h"
#include "shell/ui/UIPolygonImage.h"
#include "tests/support/input/PointerFixture.h"

namespace {

using engine::ui::RectNode;
using engine::ui::TextAlignment;

class GraphicsWidgetsTest : public engine::test::PointerTest {};

TEST_F(GraphicsWidgetsTest, RichTextAlphaFollowsTheLabelAlphaInPlace) {
    auto* text =
        AddBox("Label", {540, 960}, {400, 100}, false).GetSceneObject().AddComponent<engine::ui::Text>();
    // Only complete tags with eight valid hex digits are rewritten, whatever the case of the word
    // color. The string also holds tags that must survive unchanged: six digits, the invalid
    // digits GG, and a last tag with no closing bracket.
    text->SetText(
        "a<color=#FF0000FF>red</color> <color=#00ff00>green</color> <COLOR=#ABCDEF12>x</COLOR>"
        " <color=#GG0000FF>bad</color> <color=#FF00FF> <color=#FF0000FF");
    auto* updater = text->GetSceneObject().AddComponent<RichTextAlphaUpdater>();
    // There is no alpha to report until the first rewrite has happened.
    EXPECT_FALSE(updater->GetHexAlpha().has_value());

    struct Case {
        float alpha;
        const char* digits;
    };
    // The digits are alpha * 255 cut to a whole number, in lower case and padded to two places:
    // 0.5 gives 127.5, so 127 or 7f, and 0.02 gives 5.1, so 05.
    for (const Case c : {Case{0.5f, "7f"}, Case{0.02f, "05"}, Case{1.0f, "ff"}, Case{0.0f, "00"}}) {
        // Taken before SetAlpha, so the difference of one is the label's own change. A rewrite
        // that marked the text dirty again would make it two.
        const std::uint64_t dirty = text->GetDirtyCount();
        text->SetAlpha(c.alpha);
        EXPECT_EQ(text->GetDirtyCount(), dirty + 1) << "the rewrite asks for no further rebuild";
        const std::string d = c.digits;
        EXPECT_EQ(text->GetText(),
                  "a<color=#FF0000" + d + ">red</color> <color=#00ff00>green</color> <COLOR=#ABCDEF" + d +
                      ">x</COLOR> <color=#GG0000FF>bad</color> <color=#FF00FF> <color=#FF0000FF")
            << c.alpha;
        EXPECT_EQ(updater->GetHexAlpha(), d);
    }

    // Disabled, it leaves the text alone.
    updater->SetEnabled(false);
    text->SetAlpha(0.5f);
    // The loop ended with alpha 0, so the tag still carries 00 although the label is now at 0.5.
    EXPECT_NE(text->GetText().find("<color=#FF000000>"), std::string::npos);
    updater->SetEnabled(true);
    text->SetColor({1, 1, 1, 0.25f});
    // 0.25 * 255 = 63.75 is cut to 63, which is 3f. The change arrives through SetColor this time,
    // so the updater has to react to that path as well as to SetAlpha.
    EXPECT_NE(text->GetText().find("<color=#FF00003f>"), std::string::npos);
}

TEST_F(GraphicsWidgetsTest, CircleLayoutPlacesAndTurnsChildrenFromTheTop) {
    RectNode& group = AddBox("Circle", {540, 960}, {400, 400}, false);
    auto* circle = group.GetSceneObject().AddComponent<UICircleLayoutGroup>();
    RectNode* children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = &AddBox(group.GetNode(), "C" + std::to_string(i), {0, 0}, {10, 10}, false);
        // Anchors start in the corner so that the later check for 0.5 proves the layout moved them
        // to the centre.
        children[i]->SetAnchorMin({0, 0});
        children[i]->SetAnchorMax({0, 0});
    }
    // An inactive child must take no slot. If it were counted, the centred cases would spread four
    // children instead of three and their angles would shift.
    AddBox(group.GetNode(), "Off", {0, 0}, {10, 10}, false).GetSceneObject().SetActive(false);

    struct Case {
        TextAlignment alignment;
        float angles[3];
        float rotations[3];
    };
    const Case cases[] = {
        {TextAlignment::UpperLeft, {0, 45, 90}, {0, 45, 90}},
        // Centred on the start angle; the rotation is m_Sapce * i - A, which differs from the angle.
        {TextAlignment::MiddleCenter, {-45, 0, 45}, {45, 90, 135}},
        {TextAlignment::MiddleRight, {-45, 0, 45}, {45, 90, 135}},
        {TextAlignment::LowerLeft, {0, 45, 90}, {0, 45, 90}},
    };
    for (const Case& c : cases) {
        circle->childAlignment = c.alignment;
        engine::ui::RebuildLayout(group.GetSceneObject());
        for (int i = 0; i < 3; ++i) {
            // Angles run counter-clockwise from the top on a radius of 165: 0 degrees gives (0,
            // 165), 45 gives about (-116.7, 116.7) and 90 gives (-165, 0).
            const float t = glm::radians(c.angles[i]);
            const glm::vec2 p = children[i]->GetAnchoredPosition();
            EXPECT_NEAR(p.x, -165 * std::sin(t), 1e-3f) << i;
            EXPECT_NEAR(p.y, 165 * std::cos(t), 1e-3f) << i;
            EXPECT_EQ(children[i]->GetAnchorMin(), glm::vec2(0.5f));
            const glm::quat expected = glm::angleAxis(glm::radians(c.rotations[i]), glm::vec3(0, 0, 1));
            // A quaternion and its negative describe the same rotation, so the absolute dot
            // product is compared with 1 rather than the components.
            EXPECT_GT(std::abs(glm::dot(children[i]->GetNode().GetLocalRotation(), expected)), 1 - 1e-5f)
                << i;
            // Anchored at the centre, the node sits at the anchored position.
            EXPECT_NEAR(children[i]->GetNode().GetLocalPosition().x, p.x, 1e-3f);
        }
    }
    circle->childAlignment = TextAlignment::UpperLeft;
    circle->m_RotateChild = false;
    // The last case left this child turned by 90 degrees, so it is set upright by hand. With
    // m_RotateChild off the rebuild must still place it at 90 degrees on the circle, (-165, 0),
    // but leave w at 1; a turn by 90 degrees would make it about 0.707.
    children[2]->GetNode().SetLocalRotation(glm::quat(1, 0, 0, 0));
    engine::ui::RebuildLayout(group.GetSceneObject());
    EXPECT_NEAR(children[2]->GetAnchoredPosition().x, -165, 1e-3f);
    EXPECT_NEAR(children[2]->GetAnchoredPosition().y, 0, 1e-3f);
    EXPECT_FLOAT_EQ(children[2]->GetNode().GetLocalRotation().w, 1.0f);
}

// The order reaches renderers on the object itself and on its active children, while an inactive
// child keeps its 0.
TEST_F(GraphicsWidgetsTest, EffectSortTakesCanvasOrderPlusOneUntilFixed) {
    canvas->SetSortingOrder(10);
    engine::SceneObject& effect = AddBox("Effect", {540, 960}, {10, 10}, false).GetSceneObject();
    auto* own = effect.AddComponent<engine::ui::SortedRenderer>();
    engine::SceneObject* particles = engine::SceneObject::Create("Particles", &effect.GetNode());
    auto* child = particles->AddComponent<engine::ui::SortedRenderer>();
    engine::SceneObject* hidden = engine::SceneObject::Create("Hidden", &effect.GetNode());
    auto* inactive = hidden->AddComponent<engine::ui::SortedRenderer>();
    hidden->SetActive(false);
    auto* sort = effect.AddComponent<UIEffectSort>();
    StepFrames(1);
    EXPECT_EQ(own->GetSortingOrder(), 11);
    EXPECT_EQ(child->GetSortingOrder(), 11);
    EXPECT_EQ(inactive->GetSortingOrder(), 0);
    // From here the order is fixed at 3. Without that, the canvas order of 20 would give 21 on the
    // next sort.
    sort->SetOrder(3);
    canvas->SetSortingOrder(20);
    sort->sort();
    EXPECT_EQ(child->GetSortingOrder(), 3);

    // Without any canvas the order stays what it was.
    engine::SceneObject* loose = engine::SceneObject::Create("Loose");
    auto* looseRenderer = loose->AddComponent<engine::ui::SortedRenderer>();
    auto* looseSort = loose->AddComponent<UIEffectSort>();
    // Order is written directly rather than through SetOrder, so nothing fixes it beforehand; with
    // no canvas to read from, the 5 is applied as it stands.
    looseSort->Order = 5;
    StepFrames(1);
    EXPECT_EQ(looseRenderer->GetSortingOrder(), 5);
}

class PolygonImageTest : public GraphicsWidgetsTest {
protected:
    // A 200 x 200 square background at the centre and, above it, a polygon image over the same
    // square whose hit area is the triangle of its lower-left half.
    void SetUp() override {
        GraphicsWidgetsTest::SetUp();
        // The background is created first so that the polygon image lies above it and gets the
        // first chance at a hit. Their colours are opaque and different, which lets the picture
        // test tell which one was drawn.
        back = &AddBox("Back", {540, 960}, {200, 200}).GetSceneObject();
        back->GetComponent<engine::ui::Image>()->SetColor({0, 0, 1, 1});
        poly = &AddBox("Poly", {540, 960}, {200, 200}, false).GetSceneObject();
        image = poly->AddComponent<UIPolygonImage>();
        image->SetColor({1, 0, 0, 1});
        // The points are relative to the node's centre at (540, 960). The sloping edge is
        // therefore the line x + y = 0 in local coordinates, and points with a negative sum are
        // inside.
        poly->AddComponent<engine::ui::PolygonCollider2D>()->SetPoints(
            {{-100, -100}, {100, -100}, {-100, 100}});
    }
    engine::SceneObject* Hit(glm::vec2 p) { return engine::ui::EventSystem::Raycast(p).object.Get(); }
    engine::SceneObject* back = nullptr;
    engine::SceneObject* poly = nullptr;
    UIPolygonImage* image = nullptr;
};

TEST_F(PolygonImageTest, HitsOnlyInsideItsPolygonAndDrawsNothing) {
    // (480, 900) is (-60, -60) from the centre, sum -120, so inside. (600, 1020) is (60, 60), sum
    // 120, so outside. The next two points are 5 off the centre on either side of the edge.
    EXPECT_EQ(Hit({480, 900}), poly);   // inside the triangle
    EXPECT_EQ(Hit({600, 1020}), back);  // in the rectangle, outside the triangle: falls through
    EXPECT_EQ(Hit({545, 965}), back);   // just beyond the diagonal
    EXPECT_EQ(Hit({535, 955}), poly);   // just inside it
    // Turned by 180 degrees the triangle covers the other half of the screen square.
    poly->GetNode().SetLocalRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)));
    // The hit test has to follow the node's rotation: turned back by 180 degrees, (60, 60) becomes
    // (-60, -60), which lies inside the triangle.
    EXPECT_EQ(Hit({600, 1020}), poly);
    EXPECT_EQ(Hit({480, 900}), back);

    const engine::render::Picture picture = engine::render::RenderCanvas(*canvas);
    // Picture rows count from the top while screen positions count from the bottom, hence the
    // flipped y. The point is the common centre of both boxes, where a drawn polygon image would
    // show red.
    EXPECT_EQ(picture.At(540, picture.height - 1 - 960), glm::u8vec4(0, 0, 255, 255))
        << "only the background shows";

    // Without a collider nothing is hit.
    engine::SceneObject::DestroyImmediate(poly->GetComponent<engine::ui::PolygonCollider2D>());
    // This same point hit the polygon after the turn above, so the missing collider alone accounts
    // for the change.
    EXPECT_EQ(Hit({600, 1020}), back);
}

TEST_F(PolygonImageTest, WithAnEventCameraThePolygonIsInViewportUnits) {
    auto* camera = engine::SceneObject::Create("Camera")->AddComponent<engine::ui::EventCamera>();
    canvas->SetWorldCamera(camera);
    // The lower-left triangle of the whole view.
    poly->GetComponent<engine::ui::PolygonCollider2D>()->SetPoints({{0, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(Hit({480, 900}), poly);   // viewport (0.44, 0.47): inside
    EXPECT_EQ(Hit({620, 1040}), back);  // viewport (0.57, 0.54): outside
    // The camera covering only the lower half of the screen stretches the viewport upwards.
    camera->pixelMin = {0, 0};
    camera->pixelSize = {1080, 960};
    // With a camera height of 960 pixels, y becomes 900 / 960 = 0.94, and the sum of 1.38 is past
    // the edge although the point itself did not move.
    EXPECT_EQ(Hit({480, 900}), back);  // viewport (0.44, 0.94): outside
    EXPECT_EQ(engine::ui::EventSystem::Raycast({480, 900}).eventCamera, camera);
}

TEST_F(GraphicsWidgetsTest, TemplatesAuthorTheWidgetsAndRefuseBadPolygons) {
    // Parsing looks components up by type name, so the shell's own types have to be registered
    // first.
    Orn::RegisterUIComponents();
    const auto doc = engine::ObjectDocument::Parse(R"({"name": "Stick", "components": [
        {"type": "RectNode", "fields": {"width": 1080, "height": 1920}},
        {"type": "Image", "fields": {"color": [0, 0, 0, 0]}},
        {"type": "JoystickComponent", "fields": {"TouchRadius": 80, "IsConstantSpeed": true,
            "rectJoyBg": {"ref": "Base", "component": "RectNode"},
            "rectJoyTouch": {"ref": "Base/Knob", "component": "RectNode"}, "rectJoyTouchDir": {"ref": "Base/Dir"}}},
        {"type": "LongPressOrClickEventTrigger", "fields": {"longPressMinTime": 0.2}}],
      "children": [{"name": "Base", "components": [{"type": "RectNode"}],
        "children": [{"name": "Knob", "components": [{"type": "RectNode"}]}, {"name": "Dir"}]},
        {"name": "Hit", "components": [{"type": "RectNode"}, {"type": "UIPolygonImage"},
          {"type": "PolygonCollider2D", "fields": {"points": [[0, 0], [10, 0], [0, 10]]}}]},
        {"name": "Ring", "components": [{"type": "RectNode"},
          {"type": "UICircleLayoutGroup", "fields": {"m_Radius": 100, "childAlignment": "MiddleCenter"}}]}]})",
                                                   "UI/Stick");
    engine::SceneObject* stick = doc->Instantiate(&canvas->GetNode());
    auto* joystick = stick->GetComponent<JoystickComponent>();
    // Stops the test here, because the following lines dereference the pointer.
    ASSERT_NE(joystick, nullptr);
    EXPECT_FLOAT_EQ(joystick->TouchRadius, 80);
    EXPECT_TRUE(joystick->IsConstantSpeed);
    // References are paths that start below the object holding the component. One that names a
    // component resolves to that component, as here; one without, like rectJoyTouchDir, resolves
    // to the scene object.
    EXPECT_EQ(joystick->rectJoyTouch.Get(), RectNode::Of(*stick->GetNode().Find("Base/Knob")));
    EXPECT_EQ(joystick->rectJoyTouchDir.Get(), &stick->GetNode().Find("Base/Dir")->GetSceneObject());
    EXPECT_FLOAT_EQ(stick->GetComponent<LongPressOrClickEventTrigger>()->longPressMinTime, 0.2f);
    EXPECT_EQ(stick->GetNode()
                  .Find("Hit")
                  ->GetSceneObject()
                  .GetComponent<UIPolygonImage>()
                  ->Polygon()
                  ->GetPoints()
                  .size(),
              3u);
    EXPECT_EQ(
        stick->GetNode().Find("Ring")->GetSceneObject().GetComponent<UICircleLayoutGroup>()->childAlignment,
        TextAlignment::MiddleCenter);

    // Each entry breaks one rule: a polygon of two points, a polygon without points, an unknown
    // alignment name, a touch radius of zero, and a negative drag distance.
    const char* bad[] = {
        R"({"name": "A", "components": [{"type": "PolygonCollider2D", "fields": {"points": [[0, 0], [1, 0]]}}]})",
        R"({"name": "A", "components": [{"type": "PolygonCollider2D"}]})",
        R"({"name": "A", "components": [{"type": "UICircleLayoutGroup", "fields": {"childAlignment": "Sideways"}}]})",
        R"({"name": "A", "components": [{"type": "JoystickComponent", "fields": {"TouchRadius": 0}}]})",
        R"({"name": "A", "components": [{"type": "DragDirEventTrigger", "fields": {"DragMinDis": -1}}]})",
    };
    for (const char* json : bad) {
        try {
            // Reached only if Parse accepted the bad template. The failure is recorded without
            // ending the loop, so the remaining entries are still tried.
            engine::ObjectDocument::Parse(json, "UI/Bad");
            ADD_FAILURE() << json;
        } catch (const engine::DocumentError& e) {
            // The error must carry the document name both as a field and in its message, so that a
            // broken template can be found from the log text alone.
            EXPECT_EQ(e.GetDocument(), "UI/Bad");
            EXPECT_NE(std::string(e.what()).find("UI/Bad"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
