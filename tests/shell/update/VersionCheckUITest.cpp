/*
 * Tests the texts and the screen of the update flow. The language tests restart the device,
 * optionally with a stored language, and read texts that come from a JSON table, with built-in
 * Chinese fallbacks for missing rows. The screen tests build the real screen from its template,
 * connect it to a manager and drive progress bar, dialog, logo and safe area by stepping frames,
 * so the expected values follow from animation times. Device, settings and table file have to be
 * prepared before the first text is read or the screen is opened.
 */
#include <gtest/gtest.h>

#include "engine/app/Device.h"
#include "shell/app/Settings.h"
#include "shell/ui/ImageSpriteIndex.h"
#include "shell/ui/UIMgr.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/update/detail/UpdateScreen.h"
#include "shell/update/texts/VerCheckLang.h"
#include "shell/util/SceneObjectExtension.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

using L = VerCheckLang::EVLangType;

class VerCheckLangTest : public UITest {
protected:
    // The preference is written after StartDevice because it belongs to the device that is current
    // at that moment. Without a stored value the device's language decides.
    void Restart(const std::string& language, std::optional<int> stored) {
        engine::DeviceProfile profile;
        profile.language = language;
        StartDevice(profile);
        if (stored) engine::Device::Current().GetPreferences().SetInt("ELangType", *stored);
    }
};

TEST_F(VerCheckLangTest, LanguageComesFromTheStoreOrElseTheDevice) {
    struct Case {
        std::string device;
        std::optional<int> stored;
        L expected;
    };
    // A stored number wins over the device: 3 gives Japanese on an English device. Without one,
    // "Chinese" counts as simplified, and a device language that is not Chinese, such as Japanese,
    // gives English although the table has Japanese texts.
    for (const Case& c : std::vector<Case>{{"ChineseSimplified", {}, L::ZH_CN},
                                           {"Chinese", {}, L::ZH_CN},
                                           {"ChineseTraditional", {}, L::ZH_TW},
                                           {"Japanese", {}, L::EN},
                                           {"English", 3, L::JA},
                                           {"ChineseTraditional", 4, L::KO}}) {
        Restart(c.device, c.stored);
        VerCheckLang::dicVerLang();
        EXPECT_EQ(VerCheckLang::LangType(), c.expected) << c.device;
    }
}

TEST_F(VerCheckLangTest, TableTextsTurnEscapedBreaksIntoLineBreaks) {
    Restart("ChineseTraditional", {});
    // The table writes a break as a backslash and an n, which is turned into a real line break;
    // the slot {0} is left for the caller to fill.
    EXPECT_EQ(VerCheckLang::Version_Update_MD5Error(), "檔案MD5校驗失敗，正在重新下載\n{0}");
    EXPECT_EQ(VerCheckLang::Confirm(), "確定");
    // A key without a row gives the caller's fallback, whatever the language.
    EXPECT_EQ(VerCheckLang::GetLang("NoSuchKey", "备用\\n"), "备用\\n");
}

TEST_F(VerCheckLangTest, EveryKeyHasFiveTranslationsKeepingThePlaceholders) {
    Restart("English", {});
    const auto& rows = VerCheckLang::dicVerLang();
    EXPECT_EQ(rows.size(), 21u);
    for (const auto& [id, row] : rows) {
        for (const std::string* text : {&row.zh_cn, &row.zh_tw, &row.en, &row.ja, &row.ko}) {
            EXPECT_FALSE(text->empty()) << id;
            // Simplified Chinese is the reference: a slot must be in both texts or in neither,
            // otherwise a translation would lose a value or show a bare slot.
            for (const char* slot : {"{0}", "{1}", "{2}"})
                EXPECT_EQ(row.zh_cn.find(slot) != std::string::npos, text->find(slot) != std::string::npos)
                    << id << " " << slot;
        }
    }
    EXPECT_EQ(VerCheckLang::ConfigInit(),
              "Initializing configuration");  // "Config_Init" differs from its property
    EXPECT_EQ(VerCheckLang::ConfigInit_Error(), rows.at("Config_Error").en);
}

// No dialog or status text of the update falls back to Chinese on a device of another language:
// each one the flow shows has its row, read in the device's language.
TEST_F(VerCheckLangTest, EveryUpdateTextSpeaksEachOfTheFiveLanguages) {
    using detail::UpdateText;
    // Pairs a text's identifier with its key in the table. They mostly coincide, but ConfigInit
    // and ConfigInit_Error are stored as "Config_Init" and "Config_Error", so the key cannot be
    // derived from the name.
    const std::pair<UpdateText, const char*> texts[] = {
        {UpdateText::InitRes, "InitRes"},
        {UpdateText::CheckResInfo, "CheckResInfo"},
        {UpdateText::ErrorTitle, "ErrorTitle"},
        {UpdateText::Request_Version_Error, "Request_Version_Error"},
        {UpdateText::Version_Platform_Error, "Version_Platform_Error"},
        {UpdateText::Version_Low, "Version_Low"},
        {UpdateText::Version_Update, "Version_Update"},
        {UpdateText::Version_Update_Complate, "Version_Update_Complate"},
        {UpdateText::Version_Update_Error, "Version_Update_Error"},
        {UpdateText::Version_Update_SaveError, "Version_Update_SaveError"},
        {UpdateText::Version_Update_MD5Error, "Version_Update_MD5Error"},
        {UpdateText::Version_Update_Confirm_Title, "Version_Update_Confirm_Title"},
        {UpdateText::Version_Update_Confirm_Content, "Version_Update_Confirm_Content"},
        {UpdateText::ConfigInit, "Config_Init"},
        {UpdateText::ConfigInit_Error, "Config_Error"},
        {UpdateText::Version_Update_NoSpace, "Version_Update_NoSpace"},
        {UpdateText::Manifest_Invalid, "Manifest_Invalid"},
        {UpdateText::Version_Info_Invalid, "Version_Info_Invalid"},
        {UpdateText::Boot_Stage_Error, "Boot_Stage_Error"},
    };
    for (int language = 0; language < 5; ++language) {
        // The device stays English while the stored number selects the language, so a text that
        // ignored the stored value would fail in four of the five rounds.
        Restart("English", language);
        const auto& rows = VerCheckLang::dicVerLang();
        for (const auto& [id, key] : texts) {
            SCOPED_TRACE(std::string(key) + " in language " + std::to_string(language));
            ASSERT_TRUE(rows.contains(key));
            const VerLangConfig& row = rows.at(key);
            // The order repeats the stored numbers: 0 simplified Chinese, 1 traditional Chinese, 2
            // English, 3 Japanese, 4 Korean.
            const std::string* byLanguage[] = {&row.zh_cn, &row.zh_tw, &row.en, &row.ja, &row.ko};
            std::string expected = *byLanguage[language];
            for (std::size_t at = 0; (at = expected.find("\\n", at)) != std::string::npos;)
                expected.replace(at, 2, "\n");
            EXPECT_EQ(detail::Text(id), expected);
        }
    }
}

TEST_F(VerCheckLangTest, MissingTableGivesTheChineseFallbacks) {
    Restart("English", {});
    // Removed after the device start but before the first text, since the table is read on first
    // use.
    std::filesystem::remove(sandbox->Root() / "package/Resources/VersionCheck/VerCheckLang.json");
    EXPECT_EQ(VerCheckLang::Version_Update(), "正在更新资源 {0}/{1} 速度:{2}/秒");
    EXPECT_EQ(VerCheckLang::Version_Update_Confirm_Content(), "有资源需要下载,大小{0},\n现在是否开始下载？");
    EXPECT_EQ(VerCheckLang::LangType(), L::EN);
}

TEST_F(VerCheckLangTest, StoredLanguageOutsideTheTableGivesEmptyTexts) {
    // Valid numbers run from 0 to 4. With 7 an existing row has no matching column and gives an
    // empty text, while a key without a row still gives the fallback.
    Restart("English", 7);
    EXPECT_EQ(VerCheckLang::Cancel(), "");
    EXPECT_EQ(VerCheckLang::GetLang("Absent", "fallback"), "fallback");
}

TEST_F(VerCheckLangTest, BadTablesAreReportedWithTheirPlace) {
    struct Case {
        const char* json;
        const char* place;
        std::size_t rows;
    };
    // Rows are counted from 0. In the third table row 1 has a number as its text and row 2 is no
    // object, so both are left out and row 0 remains, giving one row. A table that cannot be read
    // as an array gives none.
    for (const Case c :
         {Case{R"({"id": "Cancel"})", "expected a JSON array", 0}, Case{"not json", "not JSON", 0},
          Case{R"([{"id": "Cancel", "en": "No"}, {"id": "Confirm", "en": 5}, 3])", "row 1", 1}}) {
        Restart("English", {});
        sandbox->WriteResource("VersionCheck/VerCheckLang.json", c.json);
        log.Clear();
        EXPECT_EQ(VerCheckLang::dicVerLang().size(), c.rows) << c.json;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "VersionCheck/VerCheckLang")) << c.json;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.place)) << c.json;
        EXPECT_EQ(VerCheckLang::Confirm(), "确定");  // bad rows are left out: the fallback shows
    }
    // The log still holds the third table's messages. Finding row 2 there as well shows that
    // loading goes on after the bad row 1.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "row 2"));
}

class VersionCheckUITest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        OpenScreen();
    }
    // Kept apart from SetUp so that a test can start another device or change settings and then
    // open a new screen. Both pointers are replaced, so values taken from the earlier screen must
    // not be used afterwards.
    void OpenScreen() {
        screen = VersionCheckUI::Create(&canvasObject->GetNode());
        mgr = VersionCheckMgr::Create();
        mgr->checkUI = screen;
    }
    bool DialogVisible() const { return screen->IsConfirmVisible(); }
    bool CancelShown() const { return screen->btnCancel->GetSceneObject().IsActiveSelf(); }
    VersionCheckUI* screen = nullptr;
    VersionCheckMgr* mgr = nullptr;
};

TEST_F(VersionCheckUITest, StartsWithAnEmptyBarAndNoDialog) {
    EXPECT_FLOAT_EQ(screen->sliderProg->GetValue(), 0.0f);
    EXPECT_FALSE(DialogVisible());
    // The dialog is hidden without being deactivated, so visibility has to be asked through
    // IsConfirmVisible and not through the active flag.
    EXPECT_TRUE(screen->goConfirm->IsActiveSelf());
}

TEST_F(VersionCheckUITest, BarNeverMovesBackExceptToZero) {
    engine::ui::Slider& bar = *screen->sliderProg;
    // The bar runs at a fixed speed of a whole bar in 0.5 s, so reaching 0.5 takes 0.25 s and half
    // of that time gives 0.25.
    mgr->SetValue(0.5f, false);
    StepFrames(1, 0.125f);
    EXPECT_NEAR(bar.GetValue(), 0.25f, 1e-4f);  // a whole bar takes 0.5 s
    StepFrames(1, 0.125f);
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.5f);
    // A lower target is ignored when it is to be animated.
    mgr->SetValue(0.3f, false);
    StepFrames(2, 0.1f);
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.5f);
    mgr->SetValue(1.0f, false);  // 0.5 -> 1 lasts 0.25 s
    StepFrames(1, 0.2f);
    EXPECT_LT(bar.GetValue(), 1.0f);
    StepFrames(1, 0.05f);
    EXPECT_FLOAT_EQ(bar.GetValue(), 1.0f);
    // With true the value is set at once, and then backwards is allowed too.
    mgr->SetValue(0.3f, true);
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.3f);
    mgr->SetValue(0.9f, false);
    StepFrames(1, 0.1f);
    mgr->SetValue(0.0f, false);  // stops the running tween; 0 is allowed backwards
    StepFrames(1, 0.1f);
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.0f);
}

TEST_F(VersionCheckUITest, TitleInfoAndVersionLines) {
    engine::Device::Current().GetProfile().appVersion = "2.3.1";
    // Resource version 0 means there is none to show, so the suffix is left out.
    mgr->SetVersion(0);
    EXPECT_EQ(screen->txtVersion->GetText(), "2.3.1");
    mgr->SetVersion(7);
    EXPECT_EQ(screen->txtVersion->GetText(), "2.3.1.7");
    mgr->SetInfo("检测资源信息", 0.2f);
    EXPECT_EQ(screen->txtInfo->GetText(), "检测资源信息");
    // SetInfo also moves the bar: the way to 0.2 takes 0.1 s, which is exactly this frame.
    StepFrames(1, 0.1f);
    EXPECT_FLOAT_EQ(screen->sliderProg->GetValue(), 0.2f);
}

TEST_F(VersionCheckUITest, OpenDialogRefusesASecondRequest) {
    int confirmed = 0, cancelled = 0;
    screen->Confirm([&] { ++confirmed; }, [&] { ++cancelled; }, "下载?", "资源下载", false);
    EXPECT_TRUE(DialogVisible());
    EXPECT_TRUE(CancelShown());
    EXPECT_EQ(screen->btnConfirmText->GetText(), VerCheckLang::Confirm());
    mgr->ShowError("网络错误");  // dropped: the question stays with its callbacks
    EXPECT_EQ(screen->txtConfirmContent->GetText(), "下载?");
    EXPECT_TRUE(CancelShown());
    StepFrames(12, 0.05f);  // scale-in done
    EXPECT_FLOAT_EQ(screen->goConfirm->GetNode().GetLocalScale().x, 1.0f);
    EXPECT_TRUE(screen->btnCancel->Click());
    // Click still returns true because the button itself works. The screen drops the request, as
    // the counters below confirm: one cancel, no confirm.
    EXPECT_TRUE(screen->btnConfirm->Click());  // ignored: the dialog is already closing
    StepFrames(12, 0.05f);
    EXPECT_FALSE(DialogVisible());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 0);
    // The same message is accepted now that the dialog is closed. As an alert it hides the cancel
    // button that the question had shown.
    mgr->ShowError("网络错误");
    EXPECT_TRUE(DialogVisible());
    EXPECT_FALSE(CancelShown());
    EXPECT_EQ(screen->txtConfirmTitle->GetText(), "");
    EXPECT_EQ(screen->txtConfirmContent->GetText(), "网络错误");
    StepFrames(12, 0.05f);
    screen->btnConfirm->Click();  // no callback: only closes
    StepFrames(12, 0.05f);
    EXPECT_FALSE(DialogVisible());
}

TEST_F(VersionCheckUITest, CallbackRunsOnlyAfterTheCloseAnimation) {
    bool confirmed = false;
    screen->Confirm([&] { confirmed = true; }, nullptr, "重试", "错误提示", true);
    StepFrames(12, 0.05f);
    screen->btnConfirm->Click();
    StepFrames(8, 0.05f);  // 0.4 s: shrunk but the animation's time is not over
    EXPECT_FALSE(confirmed);
    // Brings the total to 0.55 s, so the callback is expected between 0.4 s and that time.
    StepFrames(3, 0.05f);
    EXPECT_TRUE(confirmed);
}

TEST_F(VersionCheckUITest, OperationsWithoutAScreenDoNothing) {
    mgr->checkUI = nullptr;
    mgr->SetTitle("x");
    mgr->SetValue(1, true);
    mgr->SetVersion(3);
    mgr->ShowError("y");
    // Reading the old screen shows that the calls did not reach it; the manager must tolerate a
    // missing screen.
    EXPECT_EQ(screen->txtInfo->GetText(), "");
}

TEST_F(VersionCheckUITest, LogoFollowsTheLogoSetting) {
    struct Case {
        int type;
        int custom;
        std::optional<int> stored;
        int expected;
    };
    // Type 1 takes the stored language, here 3. Type 2 takes the custom index, but 5 and -1 lie
    // outside the pictures and fall back to 0, as does the unknown type 7. Type 0 gives 2 whatever
    // the stored language or custom index says.
    for (const Case c : {Case{1, 0, 3, 3}, Case{2, 4, {}, 4}, Case{2, 5, {}, 0}, Case{2, -1, {}, 0},
                         Case{7, 3, {}, 0}, Case{0, 3, 3, 2}}) {
        Settings::ChangeLogoType = c.type;
        Settings::CustomLogoIndex = c.custom;
        StartDevice({});
        if (c.stored) engine::Device::Current().GetPreferences().SetInt("ELangType", *c.stored);
        // Opened after settings and preference are in place, because the logo is chosen from them.
        OpenScreen();
        auto* logo = screen->GetNode().Find("BG/Logo")->GetSceneObject().GetComponent<ImageSpriteIndex>();
        EXPECT_EQ(logo->Index, c.expected) << c.type << "/" << c.custom;
        auto* image = logo->ImageList[0].Image.Get();
        EXPECT_EQ(image->GetSprite().GetSprite()->name, "logo_" + std::to_string(c.expected)) << c.type;
    }
}

TEST_F(VersionCheckUITest, FirstFrameFitsTheScreenInsideTheSafeArea) {
    struct Case {
        bool portrait;
        int top, bottom;
        glm::vec2 min, max;
    };
    // In portrait the cutout of 90 lowers the top edge, which is a negative y in the maximum
    // offset. In landscape the same two heights act sideways: the bottom one of 130 moves the left
    // edge in and the top one of 100 the right edge.
    for (const Case c : {Case{true, 90, 0, {0, 0}, {0, -90}}, Case{false, 100, 130, {130, 0}, {-100, 0}}}) {
        Settings::ScreenMin = c.portrait ? glm::vec2(1080, 1920) : glm::vec2(1920, 1080);
        StartDevice({});
        OpenScreen();
        // Set after opening but before the first frame, which is when the screen applies them.
        UIMgr::I->canvasAdaptive->CutoutsHeight = c.top;
        UIMgr::I->canvasAdaptive->CutoutsBottonHeight = c.bottom;
        StepFrames(1);
        auto* rect = engine::ui::RectNode::Of(screen->GetSceneObject());
        EXPECT_EQ(rect->GetOffsetMin(), c.min);
        EXPECT_EQ(rect->GetOffsetMax(), c.max);
    }
}

TEST_F(VersionCheckUITest, MissingTemplateIsAClearError) {
    std::filesystem::remove(sandbox->Root() / "package/Resources/VersionCheck/VersionCheckUI.json");
    try {
        VersionCheckUI::Create(&canvasObject->GetNode());
        // Reached only if Create returns without throwing.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("VersionCheck/VersionCheckUI"), std::string::npos);
    }
}

}  // namespace
}  // namespace Orn::test
