/*
 * Drives an on-screen joystick with simulated fingers and checks the vectors it reports, where its
 * base and knob end up, and how its group fades. SetUp builds a full-screen touch area holding a
 * base, a knob and a direction indicator, then wires the callbacks into moves and states, which
 * the tests clear between runs. Down alone starts nothing; the drag begins with the first MoveTo,
 * reports in each frame, and ends with Up, which brings everything back to rest.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/UIRenderer.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/Image.h"
#include "shell/ui/JoystickComponent.h"
#include "shell/util/SceneObjectExtension.h"
#include "tests/support/input/PointerFixture.h"

namespace {

constexpr glm::vec2 kBase{300, 400};  // screen position of the base's centre

class JoystickTest : public engine::test::PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        engine::ui::RectNode& area = AddBox("Area", kScreen * 0.5f, kScreen);
        // The area covers the whole screen to receive presses, and zero alpha keeps it out of the
        // rendered picture.
        area.GetSceneObject().GetComponent<engine::ui::Image>()->SetColor({0, 0, 0, 0});
        group = area.GetSceneObject().AddComponent<engine::ui::GroupAlpha>();
        base = &AddBox(area.GetNode(), "Base", kBase, {200, 200});
        base->GetSceneObject().GetComponent<engine::ui::Image>()->SetColor({0, 0, 1, 1});
        knob = &AddBox(base->GetNode(), "Knob", kBase, {60, 60});
        knob->GetSceneObject().GetComponent<engine::ui::Image>()->SetColor({1, 0, 0, 1});
        dir = &AddBox(base->GetNode(), "Dir", kBase + glm::vec2(0, 80), {20, 20}, false).GetSceneObject();
        stick = area.GetSceneObject().AddComponent<JoystickComponent>();
        // The parts are wired before the first frame is stepped, because that frame reads the rest
        // position and hides the indicator.
        stick->rectJoyBg = base;
        stick->rectJoyTouch = knob;
        stick->rectJoyTouchDir = dir;
        stick->onMove = [this](glm::vec2 v, float dt) {
            moves.push_back(v);
            lastDt = dt;
        };
        stick->onDragState = [this](bool dragging) { states.push_back(dragging); };
        StepFrames(1);  // first frame: rest position, indicator hidden, group taken
    }

    // World positions have their origin at the screen centre, so half the screen size is added to
    // compare them with finger positions.
    glm::vec2 BaseScreen() const { return glm::vec2(base->GetNode().GetPosition()) + kScreen * 0.5f; }

    engine::ui::GroupAlpha* group = nullptr;
    engine::ui::RectNode* base = nullptr;
    engine::ui::RectNode* knob = nullptr;
    engine::SceneObject* dir = nullptr;
    JoystickComponent* stick = nullptr;
    std::vector<glm::vec2> moves;
    std::vector<bool> states;
    float lastDt = 0;
};

void ExpectVec(glm::vec2 actual, glm::vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

TEST_F(JoystickTest, ReportsProportionalOrUnitVectorsEveryFrameOfADrag) {
    EXPECT_FALSE(Orn::SceneObjectExtension::IsVisible(*dir));
    struct Case {
        float offset;
        bool constant;
        glm::vec2 expected;
    };
    // The radius is 100 and the proportional value is offset / 100 * 1.2, limited to 1: 50 gives
    // 0.6, -30 gives -0.36, and 90 gives 1.08, cut to 1. Constant speed reports a unit vector at
    // any offset.
    const Case cases[] = {
        {50, false, {0.6f, 0}}, {50, true, {1, 0}},        {90, false, {1, 0}},
        {90, true, {1, 0}},     {-30, false, {-0.36f, 0}},
    };
    for (const Case& c : cases) {
        stick->IsConstantSpeed = c.constant;
        moves.clear();
        states.clear();
        Down(0, kBase);  // on the knob: the base stays
        MoveTo(0, kBase + glm::vec2(c.offset, 0));
        EXPECT_TRUE(Orn::SceneObjectExtension::IsVisible(*dir));
        StepFrames(2);
        // The move that begins the drag reports once and the two stepped frames once each.
        ASSERT_EQ(moves.size(), 3u) << c.offset;
        for (glm::vec2 v : moves) ExpectVec(v, c.expected, "move");
        EXPECT_FLOAT_EQ(lastDt, kFrame);
        Up(0);
        EXPECT_EQ(states, (std::vector<bool>{true, false}));
        ExpectVec(BaseScreen(), kBase, "base back at rest");
        ExpectVec(knob->GetAnchoredPosition(), {0, 0}, "knob centred");
        EXPECT_FALSE(Orn::SceneObjectExtension::IsVisible(*dir));
    }
    StepFrames(2);
    // The count is still the last case's three, so neither the release nor the frames after it
    // reported anything.
    EXPECT_EQ(moves.size(), 3u) << "no reports once released";
}

TEST_F(JoystickTest, KnobClampsAtRadiusAndFollowingBaseTrailsTheFinger) {
    Down(0, kBase);
    MoveTo(0, kBase + glm::vec2(300, 0));
    // The finger is 300 away, but the knob stops at the radius of 100 and the axis stays at length
    // 1.
    ExpectVec(knob->GetAnchoredPosition(), {100, 0}, "knob clamped");
    ExpectVec(stick->TouchedAxis(), {1, 0}, "axis");
    ExpectVec(BaseScreen(), kBase, "fixed base");
    Up(0);

    stick->IsFollowMouse = true;
    Down(0, kBase);
    MoveTo(0, kBase + glm::vec2(0, 300));
    // The base follows just far enough to keep the finger at the radius: 300 - 100 = 200 above its
    // start.
    ExpectVec(BaseScreen(), kBase + glm::vec2(0, 200), "base 100 below the finger");
    ExpectVec(knob->GetAnchoredPosition(), {0, 100}, "knob at the edge");
    // The indicator points along the stick: its up axis turned to +y stays, to +x turns -90 degrees.
    MoveTo(0, BaseScreen() + glm::vec2(50, 0));
    const glm::vec3 up = dir->GetNode().GetLocalRotation() * glm::vec3(0, 1, 0);
    EXPECT_NEAR(up.x, 1.0f, 1e-4f);
    Up(0);
    ExpectVec(BaseScreen(), kBase, "rest position");
}

TEST_F(JoystickTest, PressOnTheFreeAreaMovesTheBaseAndCentredKnobReportsZero) {
    const glm::vec2 press{700, 900};
    Down(0, press);
    MoveTo(0, press + glm::vec2(20, 0));  // begin-drag: the base jumps under the finger
    ExpectVec(BaseScreen(), press + glm::vec2(20, 0), "base under the finger");
    for (bool constant : {false, true}) {
        stick->IsConstantSpeed = constant;
        moves.clear();
        StepFrames(1);
        ASSERT_EQ(moves.size(), 1u);
        // The finger sits exactly on the centre, so the offset is zero. Constant speed must not
        // normalise that vector, as dividing by its zero length would give no valid number; the
        // report still arrives, as (0, 0).
        ExpectVec(moves[0], {0, 0}, "centred");
    }
    Up(0);
    ExpectVec(BaseScreen(), kBase, "rest position");

    // With a fixed position the same press and move leave the base where it is.
    stick->IsFixedPostion = true;
    Down(0, press);
    MoveTo(0, press + glm::vec2(20, 0));
    ExpectVec(BaseScreen(), kBase, "a fixed base stays");
    Up(0);
}

TEST_F(JoystickTest, SecondFingerAndTapsChangeNothing) {
    Down(0, kBase);
    MoveTo(0, kBase + glm::vec2(40, 0));
    Down(1, {900, 1500});
    MoveTo(1, {950, 1600});
    // The field touchedAxis holds the raw offset in pixels, unlike TouchedAxis(), which is scaled
    // to the radius.
    ExpectVec(stick->touchedAxis, {40, 0}, "first finger keeps the stick");
    EXPECT_EQ(stick->dragId, 0);
    Up(1);
    EXPECT_TRUE(stick->isDrag);
    Up(0);
    // A single start and end pair: the second finger's press, move and release added no state
    // change.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    moves.clear();
    states.clear();
    // A press and release without movement never becomes a drag, so neither callback fires.
    Tap(0, {800, 800});
    StepFrames(2);
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(states.empty());
}

TEST_F(JoystickTest, FreeAlphaShowsFullWhileDraggedAndFadesBack) {
    stick->SetFreeAlpha(0.3f);
    EXPECT_FLOAT_EQ(group->GetAlpha(), 0.3f);
    Down(0, kBase);
    MoveTo(0, kBase + glm::vec2(30, 0));
    EXPECT_FLOAT_EQ(group->GetAlpha(), 1.0f);
    Up(0);
    // After 10 frames the fade is still under way, between 1 and 0.3; within 25 more it has
    // settled at the idle value.
    StepFrames(10);
    EXPECT_GT(group->GetAlpha(), 0.3f);
    EXPECT_LT(group->GetAlpha(), 1.0f);
    StepFrames(25);
    EXPECT_FLOAT_EQ(group->GetAlpha(), 0.3f);

    stick->IsFixedPostion = true;  // a fixed stick keeps its idle alpha while used
    Down(0, kBase);
    MoveTo(0, kBase + glm::vec2(30, 0));
    EXPECT_FLOAT_EQ(group->GetAlpha(), 0.3f);
    Up(0);
}

TEST_F(JoystickTest, PictureShowsBaseAndKnobButNotTheHiddenIndicator) {
    // An opaque green image makes the indicator detectable: if it stayed visible after the
    // release, the last check would read green.
    dir->AddComponent<engine::ui::Image>()->SetColor({0, 1, 0, 1});
    Orn::SceneObjectExtension::SetVisible(*dir, false);
    Down(0, kBase);
    MoveTo(0, kBase + glm::vec2(60, 0));
    const engine::render::Picture picture = engine::render::RenderCanvas(*canvas);
    auto at = [&](glm::vec2 screen) {
        // Flips y, because picture rows count from the top and screen positions from the bottom.
        return picture.At(static_cast<int>(screen.x), picture.height - 1 - static_cast<int>(screen.y));
    };
    // The 60-wide knob now covers offsets 30 to 90, so +60 shows red, while -60 shows the bare
    // base, which reaches 100 to each side.
    EXPECT_EQ(at(kBase + glm::vec2(60, 0)), glm::u8vec4(255, 0, 0, 255)) << "knob moved with the finger";
    EXPECT_EQ(at(kBase + glm::vec2(-60, 0)), glm::u8vec4(0, 0, 255, 255)) << "base";
    Up(0);
    const engine::render::Picture idle = engine::render::RenderCanvas(*canvas);
    EXPECT_EQ(idle.At(300, idle.height - 1 - 400), glm::u8vec4(255, 0, 0, 255)) << "knob back at the centre";
    // The point is 80 above the base's centre, where the indicator sits. The knob reaches only 30,
    // so blue means that nothing covers the base there.
    EXPECT_EQ(idle.At(300, idle.height - 1 - 480), glm::u8vec4(0, 0, 255, 255)) << "indicator hidden";
}

}  // namespace
