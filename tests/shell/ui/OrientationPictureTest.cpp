// The design resolution and orientation come from the game-setting profile and the device at run
// time: one screen with top-, centre- and bottom-anchored elements on a portrait and a landscape
// phone, each with a notch. With ORN_PICTURES_DIR set the pictures are written there
// (docs/pictures/ holds the ones the README shows).
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "engine/render/UIRenderer.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Canvas.h"
#include "shell/app/GameSettingManager.h"
#include "shell/app/Settings.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/Registration.h"
#include "shell/ui/UIMgr.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

using engine::render::Picture;
using glm::u8vec4;

// A lobby: a title bar hugging the top, a panel in the middle, a row of buttons on the bottom.
constexpr const char* kScreen = R"({"name": "Lobby", "components": [{"type": "RectNode"}], "children": [
  {"name": "TopBar", "components": [
     {"type": "RectNode", "fields": {"anchors": [0, 1, 1, 1], "pivotY": 1, "width": 0, "height": 150}},
     {"type": "Image", "fields": {"color": [0.1, 0.2, 0.5, 1]}}],
   "children": [{"name": "Title", "components": [
     {"type": "RectNode", "fields": {"anchors": [0, 0, 1, 1], "offsets": [30, 0, -30, 0]}},
     {"type": "Text", "fields": {"text": "Orn Lobby · 大厅", "fontSize": 64, "bold": true, "alignment": "MiddleCenter", "color": [1, 1, 1, 1]}}]}]},
  {"name": "Panel", "components": [
     {"type": "RectNode", "fields": {"width": 760, "height": 420}},
     {"type": "Image", "fields": {"color": [0.95, 0.85, 0.55, 1], "cornerRadius": 36}}],
   "children": [{"name": "Message", "components": [
     {"type": "RectNode", "fields": {"anchors": [0, 0, 1, 1], "offsets": [40, 40, -40, -40]}},
     {"type": "Text", "fields": {"text": "Season 3 has begun: twelve rewards are waiting for you.", "fontSize": 48, "alignment": "MiddleCenter", "color": [0.2, 0.1, 0, 1]}}]}]},
  {"name": "BottomBar", "components": [
     {"type": "RectNode", "fields": {"anchors": [0, 0, 1, 0], "pivotY": 0, "width": 0, "height": 180}},
     {"type": "Image", "fields": {"color": [0.15, 0.15, 0.15, 1]}}],
   "children": [
     {"name": "Play", "components": [{"type": "RectNode", "fields": {"anchors": [0.5, 0.5, 0.5, 0.5], "width": 300, "height": 120}},
        {"type": "Image", "fields": {"color": [0.2, 0.7, 0.3, 1], "cornerRadius": 24}}],
      "children": [{"name": "Label", "components": [{"type": "RectNode", "fields": {"anchors": [0, 0, 1, 1], "offsets": [0, 0, 0, 0]}},
        {"type": "Text", "fields": {"text": "Play", "fontSize": 52, "alignment": "MiddleCenter", "color": [1, 1, 1, 1]}}]}]}]}
]})";

constexpr u8vec4 kTopBar{26, 51, 128, 255};
constexpr u8vec4 kPanel{242, 217, 140, 255};
constexpr u8vec4 kBottomBar{38, 38, 38, 255};
constexpr u8vec4 kBackground{255, 255, 255, 255};

bool Near(u8vec4 a, u8vec4 b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 12) return false;
    return true;
}

class OrientationPictureTest : public UITest {
protected:
    // Opens the device, applies the profile as the boot does (its design resolution turned to the
    // device's orientation) and shows the screen in the layer "UIMain", stretched as LoadUI does.
    Picture Show(const char* name, engine::DeviceProfile device) {
        StartDevice(device);
        sandbox->WriteResource("GameSettingManager.json", R"({"SelectUID": 1, "Items": [
            {"UID": 1, "Name": "Either way up", "DesignWidth": 1080, "DesignHeight": 1920, "AutoRotate": true}]})");
        GameSettingManager::LoadGameSetting();
        UIMgr::I->canvasAdaptive->Adaptive();
        RegisterUIComponents();
        engine::ui::RectNode& root = InstallRoot({"UIMain"});
        (void)root;
        const auto doc = engine::ObjectDocument::Parse(kScreen, "Lobby.template.json");
        engine::SceneObject* screen = doc->Instantiate(&UIMgr::I->_GetUINode("UIMain")->GetNode());
        auto* rect = engine::ui::RectNode::Of(*screen);
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({1, 1});
        rect->SetOffsetMin({0, 0});
        rect->SetOffsetMax({0, 0});
        StepFrames(40, 0.1f);  // the adaptation's repeats run out
        engine::render::RenderOptions options;
        options.clearColor = glm::vec4(1.0f);
        Picture picture = engine::render::RenderCanvas(*UIMgr::I->canvas, options);
        if (const char* dir = std::getenv("ORN_PICTURES_DIR"); dir && *dir)
            engine::render::WritePng(picture, std::filesystem::path(dir) / (std::string(name) + ".png"));
        return picture;
    }
    // Rows of the picture, counted from the top, where the colour runs along column x.
    static std::pair<int, int> Rows(const Picture& p, int x, u8vec4 colour) {
        int first = -1, last = -1;
        for (int y = 0; y < p.height; ++y)
            if (Near(p.At(x, y), colour)) {
                if (first < 0) first = y;
                last = y;
            }
        return {first, last};
    }
    static int Ink(const Picture& p, int x0, int y0, int x1, int y1, u8vec4 background) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += !Near(p.At(x, y), background);
        return n;
    }
};

TEST_F(OrientationPictureTest, PortraitPhoneKeepsTheBarsClearOfTheNotch) {
    engine::DeviceProfile device;
    device.screenWidth = 1080;
    device.screenHeight = 2340;
    device.cutouts = {{440, 2252, 200, 88}};
    const Picture p = Show("screen-portrait", device);
    EXPECT_TRUE(Settings::IsPortrait());
    EXPECT_EQ(Settings::ScreenMin, glm::vec2(1080, 1920));
    // The top bar starts below the 88-pixel notch and ends 150 pixels further down.
    const auto [top0, top1] = Rows(p, 100, kTopBar);
    EXPECT_EQ(top0, 88);
    EXPECT_EQ(top1, 88 + 150 - 1);
    // The bottom bar sits on the bottom edge; the panel is in the middle.
    const auto [bottom0, bottom1] = Rows(p, 100, kBottomBar);
    EXPECT_EQ(bottom1, 2339);
    EXPECT_EQ(bottom0, 2340 - 180);
    EXPECT_TRUE(Near(p.At(540, 1170 - 150), kPanel));
    // Every text is drawn, inside its element.
    EXPECT_GT(Ink(p, 0, 88, 1080, 238, kTopBar), 1500);
    EXPECT_GT(Ink(p, 200, 1000, 880, 1300, kPanel), 3000);
}

TEST_F(OrientationPictureTest, LandscapePhoneTurnsTheDesignAndPadsTheNotchSide) {
    engine::DeviceProfile device;
    device.screenWidth = 2340;
    device.screenHeight = 1080;
    device.cutouts = {{0, 440, 88, 200}};
    const Picture p = Show("screen-landscape", device);
    // The profile's portrait design turned for the device: no rebuild, the same screen.
    EXPECT_FALSE(Settings::IsPortrait());
    EXPECT_EQ(Settings::ScreenMin, glm::vec2(1920, 1080));
    const auto* scaler = UIMgr::I->canvasAdaptive->canvas.Get();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1920, 1080));
    // Every element is on the screen: the top bar from the top edge, the bottom bar on the bottom.
    const int mid = 1170;
    const auto [top0, top1] = Rows(p, mid, kTopBar);
    EXPECT_EQ(top0, 0);
    EXPECT_GT(top1, 100);
    const auto [bottom0, bottom1] = Rows(p, mid, kBottomBar);
    EXPECT_EQ(bottom1, 1079);
    EXPECT_GT(top1, 0);
    EXPECT_LT(top1, bottom0);
    EXPECT_TRUE(Near(p.At(mid, 540), kPanel));
    // The notch is on the left: the layer keeps clear of it there, not at the top.
    const int notch = UIMgr::I->canvasAdaptive->CutoutsBottonHeight;
    EXPECT_EQ(notch, 88);
    EXPECT_TRUE(Near(p.At(40, 60), kBackground));
    EXPECT_TRUE(Near(p.At(200, 60), kTopBar));
    EXPECT_GT(Ink(p, 300, 0, 2040, top1, kTopBar), 1500);
}

// The profile's part of the boot, case by case.
TEST_F(OrientationPictureTest, TheProfileSetsTheDesignResolutionAndTurnsItForTheDevice) {
    struct Case {
        const char* what;
        int deviceW, deviceH;
        std::int32_t width, height;
        bool rotate;
        glm::vec2 expected;
        bool error;
    };
    const Case cases[] = {
        {"no resolution keeps the application's", 1080, 1920, 0, 0, false, {1080, 1920}, false},
        {"a landscape design", 1080, 1920, 1920, 1080, false, {1920, 1080}, false},
        {"rotation follows a landscape device", 2340, 1080, 1080, 1920, true, {1920, 1080}, false},
        {"rotation leaves a matching device alone", 1080, 2340, 1080, 1920, true, {1080, 1920}, false},
        {"a square device keeps the design", 1500, 1500, 1920, 1080, true, {1920, 1080}, false},
        {"one side only is refused", 1080, 1920, 1920, 0, false, {1080, 1920}, true},
        {"a negative side is refused", 1080, 1920, -1080, 1920, false, {1080, 1920}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::DeviceProfile device;
        device.screenWidth = c.deviceW;
        device.screenHeight = c.deviceH;
        StartDevice(device);
        Settings::ScreenMin = {1080, 1920};
        GameSettingManager::GameSettingItem item;
        item.Name = "p";
        item.DesignWidth = c.width;
        item.DesignHeight = c.height;
        item.AutoRotate = c.rotate;
        log.Clear();
        GameSettingManager::ApplyDesignResolution(item);
        EXPECT_EQ(Settings::ScreenMin, c.expected);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), c.error ? 1u : 0u);
    }
}

}  // namespace
}  // namespace Orn::test
