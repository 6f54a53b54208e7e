/*
 * Checks how the canvas adapts to the screen's shape and cutouts by starting device profiles of
 * known size and comparing the resulting matching, scale and insets. Profile describes a device,
 * StartDevice puts it into effect, and Adaptive gives access to the values under test.
 * Settings::ScreenMin is shared state that decides the design orientation, so a test that depends
 * on it sets it before the step that reads it. Several tests edit the live profile in place; such
 * a change shows only once the adaptation runs again.
 */
#include <gtest/gtest.h>

#include "engine/app/Device.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RatioFrame.h"
#include "shell/app/Settings.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/UIAdaptive.h"
#include "shell/ui/UIMgr.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

using engine::ui::AspectMode;

class AdaptationTest : public UITest {
protected:
    CanvasAdaptive& Adaptive() { return *UIMgr::I->canvasAdaptive; }
    engine::DeviceProfile Profile(int w, int h, std::vector<engine::CutoutRect> cutouts = {}) {
        engine::DeviceProfile p;
        p.screenWidth = w;
        p.screenHeight = h;
        p.cutouts = std::move(cutouts);
        return p;
    }
};

// The expected values assume a design ratio of 0.5625. A narrower screen, 1080 / 2340 = 0.4615,
// matches by width and gets the scale 0.5625 / 0.4615 = 1.21875. A wider one, 1440 / 1920 = 0.75,
// matches by height and keeps scale 1. An equal ratio goes with the narrow case.
TEST_F(AdaptationTest, MatchingFollowsTheScreenRatio) {
    struct Case {
        int w, h;
        float match;
        AspectMode mode;
        float hightScale;
    };
    for (const Case c : {Case{1080, 2340, 0, AspectMode::WidthControlsHeight, 0.5625f / (1080.0f / 2340.0f)},
                         Case{1440, 1920, 1, AspectMode::HeightControlsWidth, 1.0f},
                         Case{1080, 1920, 0, AspectMode::WidthControlsHeight, 1.0f}}) {
        StartDevice(Profile(c.w, c.h));
        CanvasAdaptive& a = Adaptive();
        EXPECT_FLOAT_EQ(a.canvas->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
        EXPECT_EQ(a.aspect->GetAspectMode(), c.mode) << c.w << "x" << c.h;
        EXPECT_NEAR(a.HightScale, c.hightScale, 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(a.aspect->GetAspectRatio(), static_cast<float>(c.w) / c.h, 1e-6f);
    }
    // The loop leaves the 1080 x 1920 device running, whose ratio equals the design, so a tighter
    // tolerance holds here.
    EXPECT_NEAR(Adaptive().HightScale, 1.0f, 1e-6f);
}

TEST_F(AdaptationTest, LandscapeDesignSwapsTheMatching) {
    Settings::ScreenMin = {1920, 1080};
    // 2400 / 1080 = 2.22 is wider than the design's 1.78, yet the match is 0: in landscape the
    // wide screen takes the value that the narrow one has in portrait.
    StartDevice(Profile(2400, 1080));
    EXPECT_FLOAT_EQ(Adaptive().canvas->matchWidthOrHeight, 0.0f);
    EXPECT_EQ(Adaptive().aspect->GetAspectMode(), AspectMode::HeightControlsWidth);
    // 1440 / 1080 = 1.33 is narrower than 1.78, so the match is 1 and the scale is 1.78 / 1.33 =
    // 1.33.
    StartDevice(Profile(1440, 1080));
    EXPECT_FLOAT_EQ(Adaptive().canvas->matchWidthOrHeight, 1.0f);
    EXPECT_NEAR(Adaptive().HightScale, (1920.0f / 1080.0f) / (1440.0f / 1080.0f), 1e-4f);
}

TEST_F(AdaptationTest, CutoutsBecomeClampedInsets) {
    struct Case {
        bool portrait;
        std::vector<engine::CutoutRect> cutouts;
        int top, bottom;
    };
    // Portrait takes the inset from the cutout's height, landscape from its width. The top value
    // is capped at 100 and drops fractions, so 88.9 gives 88. In landscape the width 130 is capped
    // for the top but reaches the bottom value uncapped.
    const std::vector<Case> cases{
        {true, {{0, 1800, 300, 88}, {500, 1800, 200, 120}}, 100, 0},
        {true, {{0, 1800, 300, 88.9f}}, 88, 0},
        {false, {{0, 400, 130, 200}}, 100, 130},
        {true, {}, 0, 0},
    };
    for (const Case& c : cases) {
        Settings::ScreenMin = c.portrait ? glm::vec2(1080, 1920) : glm::vec2(1920, 1080);
        StartDevice(c.portrait ? Profile(1080, 2340, c.cutouts) : Profile(2340, 1080, c.cutouts));
        EXPECT_EQ(Adaptive().CutoutsHeight, c.top);
        EXPECT_EQ(Adaptive().CutoutsBottonHeight, c.bottom);
    }
}

TEST_F(AdaptationTest, VanishedCutoutsResetThePadding) {
    StartDevice(Profile(1080, 2340, {{0, 2260, 400, 80}}));
    InstallRoot({"UIMain"});
    Adaptive().SetCutoutsHeight();
    engine::ui::RectNode* layer = UIMgr::I->_uiNodeList.at("UIMain").Get();
    EXPECT_EQ(layer->GetOffsetMax(), glm::vec2(0, -80));
    // GetProfile hands out the live profile, so the cutouts vanish without a restart and the next
    // call must bring the old -80 back to 0.
    engine::Device::Current().GetProfile().cutouts.clear();
    Adaptive().SetCutoutsHeight();
    EXPECT_EQ(layer->GetOffsetMax(), glm::vec2(0, 0));
}

TEST_F(AdaptationTest, LateScreenReportsAreCaughtForThreeSeconds) {
    StartDevice(Profile(1080, 1920));
    InstallRoot({"UIMain"});
    engine::Device::Current().GetProfile().cutouts = {{0, 1850, 300, 70}};
    // One frame of 0.05 s is too early for the repeated check; by 0.15 s it has picked up the new
    // cutout.
    StepFrames(1, 0.05f);
    EXPECT_EQ(Adaptive().CutoutsHeight, 0);
    StepFrames(2, 0.05f);
    EXPECT_EQ(Adaptive().CutoutsHeight, 70);
    EXPECT_EQ(UIMgr::I->_uiNodeList.at("UIMain")->GetOffsetMax(), glm::vec2(0, -70));
    StepFrames(60, 0.05f);  // past the 3 s of repetition
    engine::Device::Current().GetProfile().cutouts.clear();
    // Another 0.5 s passes with the cutout gone, but the repetition has ended, so the old 70 stays
    // until Adaptive is called directly.
    StepFrames(10, 0.05f);
    EXPECT_EQ(Adaptive().CutoutsHeight, 70);
    Adaptive().Adaptive();
    EXPECT_EQ(Adaptive().CutoutsHeight, 0);
}

TEST_F(AdaptationTest, ProfileWithoutAScreenSizeIsReportedAndKeepsTheMatching) {
    StartDevice(Profile(1080, 2340));
    const float before = Adaptive().canvas->matchWidthOrHeight;
    // A zero width gives no usable ratio. The adaptation must report it and leave the earlier
    // match untouched.
    engine::Device::Current().GetProfile().screenWidth = 0;
    Adaptive().Adaptive();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no screen size"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "device.json"));
    EXPECT_FLOAT_EQ(Adaptive().canvas->matchWidthOrHeight, before);
}

TEST_F(AdaptationTest, NodeRulesStartFromTheAuthoredValues) {
    StartDevice(Profile(1080, 2340));
    engine::ui::RectNode& root = InstallRoot({"UIMain"});
    engine::ui::RectNode& node = AddRect(root.GetNode(), "Item");
    node.SetAnchorMin({0.5f, 0.5f});
    node.SetAnchorMax({0.5f, 0.5f});
    node.SetSizeDelta({100, 100});
    node.SetAnchoredPosition({10, 20});
    struct Case {
        EAdaptiveType type;
        bool portrait;
        glm::vec2 anchored;
    };
    // Center shifts by half the difference, (80 - 0) / 2 = 40: up in portrait, from 20 to 60, and
    // left in landscape, from 10 to -30. Top and Left shift by the full 80.
    const int T = 80, B = 0;
    for (const Case c :
         {Case{EAdaptiveType::Center, true, {10, 20 + (T - B) * 0.5f}},
          Case{EAdaptiveType::Center, false, {10 - (T - B) * 0.5f, 20}},
          Case{EAdaptiveType::Top, false, {10, 20 + T}}, Case{EAdaptiveType::Left, true, {10 - T, 20}},
          Case{EAdaptiveType::None, true, {10, 20}}}) {
        Settings::ScreenMin = c.portrait ? glm::vec2(1080, 1920) : glm::vec2(1920, 1080);
        // Puts back the position that the previous case moved, before the new component records it
        // as its starting point.
        node.SetAnchoredPosition({10, 20});
        Adaptive().CutoutsHeight = T;
        Adaptive().CutoutsBottonHeight = B;
        auto* adaptive = node.GetSceneObject().AddComponent<UIAdaptive>();  // takes the authored values
        adaptive->AdaptiveType = c.type;
        for (int i = 0; i < 3; ++i) adaptive->Reset();  // never accumulates
        EXPECT_EQ(node.GetAnchoredPosition(), c.anchored) << static_cast<int>(c.type);
        EXPECT_EQ(adaptive->lastCutoutsHeight, T);
        // Removed at once, so the next case adds its component to a node that carries no other
        // UIAdaptive.
        engine::SceneObject::DestroyImmediate(adaptive);
    }
}

TEST_F(AdaptationTest, FullBackgroundUndoesTheLayerPadding) {
    StartDevice(Profile(1080, 2340, {{0, 2260, 400, 90}}));
    engine::ui::RectNode& root = InstallRoot({"UIMain"});
    // Pads the layer first: its top edge moves down by 90, which the background then has to make
    // up for.
    Adaptive().SetCutoutsHeight();
    engine::ui::RectNode& bg = AddRect(UIMgr::I->_uiNodeList.at("UIMain")->GetNode(), "Bg");
    bg.GetSceneObject().AddComponent<UIAdaptive>()->AdaptiveType = EAdaptiveType::FullBackground;
    Adaptive().SetCutoutsHeight();  // resets every active UIAdaptive below the root
    engine::ui::RebuildLayout(root.GetSceneObject());
    // The layer's -90 and the background's +90 cancel out, so the background is as tall as the
    // root again.
    EXPECT_EQ(bg.GetOffsetMax(), glm::vec2(0, 90));
    EXPECT_NEAR(bg.GetRect().height, root.GetRect().height, 1e-3f);
}

}  // namespace
}  // namespace Orn::test
