// Pictures of the update screen, checked by what a player would see. With ORN_PICTURES_DIR set the
// pictures are also written there (the README's pictures come from docs/pictures/).
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "engine/app/Device.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Image.h"
#include "shell/app/Settings.h"
#include "shell/ui/UIMgr.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/update/texts/VerCheckLang.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

using engine::render::Picture;

// One picture to take. The name labels failures and is also the stem of the PNG file, so two shots
// that share a name write to the same file.
struct Shot {
    const char* name;
    int width, height;
    int language;  // stored "ELangType"
    bool dialog;
    std::vector<engine::CutoutRect> cutouts;
};

// Each test describes a screen as a Shot, has Render build and draw it, then checks pixels of the
// returned picture against the live widgets that Render left in screen.
class UpdateScreenPictureTest : public UITest {
protected:
    // Builds a fresh device and update screen per call and replaces screen, so widget pointers
    // taken before a call must be looked up again after it. The language is stored before the
    // screen and its texts are made, because the texts are fetched during this set-up.
    Picture Render(const Shot& shot, const engine::render::RenderOptions& options = {}) {
        // The reference size follows the shot's orientation; a square shot counts as landscape.
        Settings::ScreenMin = shot.width < shot.height ? glm::vec2(1080, 1920) : glm::vec2(1920, 1080);
        engine::DeviceProfile profile;
        profile.screenWidth = shot.width;
        profile.screenHeight = shot.height;
        profile.cutouts = shot.cutouts;
        profile.appVersion = "1.4.0";
        StartDevice(profile);
        engine::Device::Current().GetPreferences().SetInt("ELangType", shot.language);
        screen = VersionCheckUI::Create(&UIMgr::I->canvas->GetNode());
        VersionCheckMgr* mgr = VersionCheckMgr::Create();
        mgr->checkUI = screen;
        mgr->SetVersion(12);
        // 37 of 74 matches the progress of 0.5, the fraction the bar test measures.
        mgr->SetInfo(fmt::format(fmt::runtime(VerCheckLang::Version_Update()), 37, 74, "1.62M"), 0.5f);
        if (shot.dialog)
            screen->Confirm(
                [] {}, [] {},
                fmt::format(fmt::runtime(VerCheckLang::Version_Update_Confirm_Content()), "48.20M"),
                VerCheckLang::Version_Update_Confirm_Title(), false);
        // 40 frames of 0.05 s give two seconds of animation time.
        StepFrames(40, 0.05f);  // tweens and the scale-in animation settle
        Picture picture = engine::render::RenderCanvas(*UIMgr::I->canvas, options);
        // Only complete pictures are written; a render without images or without text would
        // otherwise replace the full one of that name.
        if (const char* dir = std::getenv("ORN_PICTURES_DIR");
            dir && *dir && options.drawImages && options.drawText)
            engine::render::WritePng(picture, std::filesystem::path(dir) / (std::string(shot.name) + ".png"));
        return picture;
    }
    // The pixel 40 pixels inside the left edge of the dialog's panel, at its height's middle: clear of
    // the logo and the texts, so it shows the panel or, without the dialog, the background.
    glm::u8vec4 InsidePanel(const Picture& p) {
        const engine::ui::Canvas& c = *UIMgr::I->canvas;
        // 880 is the panel's width in canvas units, and the scale factor turns it into pixels. At
        // scale 1 on a 1080 x 1920 screen the sample is x = (1080 - 880) / 2 + 40 = 140, y = 960.
        const float panelWidth = 880 * c.GetScaleFactor();
        return p.At(static_cast<int>((c.GetScreenSize().x - panelWidth) * 0.5f + 40),
                    c.GetScreenSize().y / 2);
    }
    VersionCheckUI* screen = nullptr;
};

// Compares 8-bit channels with a 0 to 1 colour, each on its own and ignoring alpha. With the
// default tolerance, 0.5 (127.5) accepts 122 to 133.
bool Near(glm::u8vec4 c, glm::vec3 rgb, int tolerance = 6) {
    return std::abs(c.r - rgb.r * 255) <= tolerance && std::abs(c.g - rgb.g * 255) <= tolerance &&
           std::abs(c.b - rgb.b * 255) <= tolerance;
}

TEST_F(UpdateScreenPictureTest, HalfFullBarCoversHalfItsWidth) {
    for (const Shot& shot : {Shot{"update-portrait-zh", 1080, 1920, 0, false, {}},
                             Shot{"update-landscape-en", 1920, 1080, 2, false, {}}}) {
        const Picture p = Render(shot);
        auto* fill = screen->sliderProg->GetFillRect();
        const glm::vec3 fillColour(fill->GetSceneObject().GetComponent<engine::ui::Image>()->GetColor());
        auto* barRect = engine::ui::RectNode::Of(screen->sliderProg->GetSceneObject());
        const float scale = UIMgr::I->canvas->GetScaleFactor();
        // Node positions count upwards from the canvas centre, picture rows downwards from the
        // top: at height 1920, a bar at y = -500 lies on row 960 + 500 = 1460.
        const int row =
            static_cast<int>(UIMgr::I->canvas->GetScreenSize().y * 0.5f - barRect->GetNode().GetPosition().y);
        int filled = 0;
        // Counts over the whole row, so nothing else on it may have the fill colour.
        for (int x = 0; x < p.width; ++x) filled += Near(p.At(x, row), fillColour);
        EXPECT_NEAR(filled, barRect->GetRect().width * scale * 0.5f, 2.0) << shot.name;
    }
}

TEST_F(UpdateScreenPictureTest, DialogIsAbsentWhenHiddenAndPresentAfterConfirm) {
    const Shot closed{"update-portrait-closed", 1080, 1920, 0, false, {}};
    Picture p = Render(closed);
    engine::ui::Graphic* panel =
        screen->goConfirm->GetNode().Find("Panel")->GetSceneObject().GetComponent<engine::ui::Graphic>();
    // Copied by value, so it still serves as the reference after the next Render replaces the
    // screen.
    const glm::vec3 panelColour(panel->GetColor());
    // The wider tolerance makes this check stricter: some channel must differ by more than 20.
    EXPECT_FALSE(Near(InsidePanel(p), panelColour, 20));
    p = Render({"update-portrait-zh-dialog", 1080, 1920, 0, true, {}});
    panel = screen->goConfirm->GetNode().Find("Panel")->GetSceneObject().GetComponent<engine::ui::Graphic>();
    EXPECT_TRUE(Near(InsidePanel(p), panelColour));
    // The modal mask darkens what lies around the dialog.
    EXPECT_LT(p.At(20, 20).b, 60);
}

TEST_F(UpdateScreenPictureTest, TextStaysInsideTheSafeAreaOfANotchedPhone) {
    // The cutout's y counts from the bottom: 2250 + 90 = 2340 puts it against the top edge.
    const Shot notched{"update-notch", 1080, 2340, 0, true, {{340, 2250, 400, 90}}};
    engine::render::RenderOptions textOnly;
    // Without images, whatever is drawn in the picture is text.
    textOnly.drawImages = false;
    const Picture p = Render(notched, textOnly);
    const float scale = UIMgr::I->canvas->GetScaleFactor();
    const int top = static_cast<int>(90 * scale);
    int ink = 0, unsafe = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.At(x, y).a > 32) {
                ++ink;
                unsafe += y < top;
            }
    // Guards against a blank picture, which would pass the next check without proving anything.
    EXPECT_GT(ink, 2000);
    EXPECT_EQ(unsafe, 0);
}

TEST_F(UpdateScreenPictureTest, PortraitAndLandscapeInChineseAndJapanese) {
    for (const Shot& shot : {Shot{"update-portrait-zh-dialog", 1080, 1920, 0, true, {}},
                             Shot{"update-portrait-ja-dialog", 1080, 1920, 3, true, {}},
                             Shot{"update-landscape-zh-dialog", 1920, 1080, 0, true, {}},
                             Shot{"update-landscape-ja-dialog", 1920, 1080, 3, true, {}},
                             Shot{"update-portrait-ko", 1080, 1920, 4, false, {}}}) {
        const Picture p = Render(shot);
        EXPECT_EQ(p.width, shot.width);
        // Every label the player reads is drawn with glyphs the font has.
        for (engine::ui::Text* text :
             {screen->txtInfo.Get(), screen->txtVersion.Get(), screen->txtConfirmTitle.Get(),
              screen->txtConfirmContent.Get(), screen->btnConfirmText.Get()}) {
            // Labels may be empty, as in a shot without the dialog, and then have nothing to
            // check.
            if (!text->GetText().empty()) {
                EXPECT_EQ(engine::render::CountUnknownGlyphs(text->GetText()), 0)
                    << shot.name << ": " << text->GetText();
            }
        }
    }
}

}  // namespace
}  // namespace Orn::test
