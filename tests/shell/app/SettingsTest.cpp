/*
 * Checks the shell's static settings: their starting values, the portrait rule, the hand-over of
 * the reference screen from AppSetting, and the paths and URLs built from the current device. The
 * settings are shared statics that the tests overwrite directly, while the platform and folders
 * come from a sandboxed device. Expected paths are rebuilt from the sandbox root, so the checks
 * hold wherever the sandbox is placed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Device.h"
#include "shell/app/AppSetting.h"
#include "shell/app/Define.h"
#include "shell/app/Settings.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/shell/SettingsSnapshot.h"

namespace Orn {
namespace {

using engine::Platform;
using engine::test::DeviceSandbox;

class SettingsTest : public ::testing::Test {
protected:
    test::SettingsSnapshot snapshot;
    DeviceSandbox sandbox;
};

TEST_F(SettingsTest, StartsWithItsInitialValuesAndConstants) {
    EXPECT_EQ(Settings::ScreenMin, glm::vec2(1080, 1920));
    EXPECT_EQ(Settings::Channel, "");
    EXPECT_TRUE(Settings::IsVersionCheck);
    EXPECT_FALSE(Settings::IsForcedUpdate);
    EXPECT_EQ(Settings::ApkState, 0);
    EXPECT_EQ(Settings::ServState, 0);
    EXPECT_EQ(Settings::HTTPServerURL, std::nullopt);
    EXPECT_EQ(Settings::LoginUrl, std::nullopt);
    EXPECT_FALSE(Settings::IsCDN);
    EXPECT_FALSE(Settings::IsSimulationWebServer);
    EXPECT_FALSE(Settings::IsSDKLogin);
    EXPECT_EQ(Settings::ChangeLogoType, 0);
    EXPECT_EQ(Settings::CustomLogoIndex, 0);
    // These two are compile-time constants, so changing either stops the build instead of failing
    // at run time.
    static_assert(Settings::IsEncryptHotFix && Settings::HotFixUnbound);
    EXPECT_EQ(Settings::HotFixName, "OrnHot");
    EXPECT_EQ(Settings::ConfigName, "Config");
    EXPECT_EQ(Settings::HoxFixBundleDir, "Data/ILR/");
    EXPECT_EQ(Settings::ABFiles, "ABFiles.txt");
    EXPECT_FALSE(Define::REFLECT);
    EXPECT_FALSE(Define::EDITOR);
    EXPECT_EQ(OrnApp::AppSetting::ScreenMin, glm::vec2(1080, 1920));
}

TEST_F(SettingsTest, PortraitMeansNarrowerThanTall) {
    const struct {
        glm::vec2 screen;
        bool portrait;
    } cases[] = {{{1080, 1920}, true}, {{1920, 1080}, false}, {{1000, 1000}, false}};
    // The comparison is strict: 1080 < 1920 is portrait, while a square 1000 x 1000 screen is not.
    for (const auto& c : cases) {
        Settings::ScreenMin = c.screen;
        EXPECT_EQ(Settings::IsPortrait(), c.portrait) << c.screen.x << "x" << c.screen.y;
    }
}

TEST_F(SettingsTest, AppSettingDecidesTheReferenceScreen) {
    // Writing AppSetting alone has no effect on Settings, which stays at 1080 x 1920 and portrait
    // until Initialize copies the value over.
    OrnApp::AppSetting::ScreenMin = {1920, 1080};
    EXPECT_TRUE(Settings::IsPortrait());
    OrnApp::AppSetting::Initialize();
    EXPECT_EQ(Settings::ScreenMin, glm::vec2(1920, 1080));
    EXPECT_FALSE(Settings::IsPortrait());
}

TEST_F(SettingsTest, PlatformNamesFollowTheDevicePlatform) {
    const struct {
        Platform platform;
        const char* name;
    } cases[] = {
        {Platform::Android, "Android"},    {Platform::IOS, "iOS"},         {Platform::WebGL, "WebGL"},
        {Platform::MacOS, "OSXUniversal"}, {Platform::Windows, "Windows"}, {Platform::PS4, "PS4"},
        {Platform::XboxOne, "XboxOne"},    {Platform::Linux, ""},          {Platform::Editor, ""},
    };
    // Linux and Editor have no name of their own and yield an empty string rather than an error.
    for (const auto& c : cases) {
        sandbox.GetDevice().GetProfile().platform = c.platform;
        EXPECT_EQ(Settings::PlatformName(), c.name) << engine::ToString(c.platform);
    }
}

TEST_F(SettingsTest, PathsAndUrlsOnAndroid) {
    const std::string data = sandbox.Root().string() + "/data";
    const std::string cache = sandbox.Root().string() + "/cache";
    const std::string streaming = sandbox.Root().string() + "/package/StreamingAssets";
    ASSERT_EQ(sandbox.Root().string().front(), '/');

    EXPECT_EQ(Settings::PersistentDataPath(), data + "/Android/");
    EXPECT_EQ(Settings::PersistentDataURL(), "file:///" + data + "/Android/");
    EXPECT_EQ(Settings::PersistentDataURL().substr(0, 9), "file:////");
    EXPECT_EQ(Settings::TemporaryCacheURL(), "file:///" + cache);
    EXPECT_EQ(Settings::StreamingAssetsDir(), streaming);
    EXPECT_EQ(Settings::StreamingAssetsPath(), streaming + "/Android/");
    // On Android the streaming URL is the plain path, without the file scheme that the two other
    // URLs carry.
    EXPECT_EQ(Settings::StreamingAssetsURL(), Settings::StreamingAssetsPath());
}

TEST_F(SettingsTest, APlatformWithoutANameLeavesAnEmptyFolder) {
    sandbox.GetDevice().GetProfile().platform = Platform::Editor;
    // The platform name sits between two slashes, so an empty name turns "/data/" + "" + "/" into
    // "/data//".
    EXPECT_EQ(Settings::PersistentDataPath(), sandbox.Root().string() + "/data//");
    EXPECT_EQ(Settings::StreamingAssetsPath(), sandbox.Root().string() + "/package/StreamingAssets//");
    EXPECT_EQ(Settings::StreamingAssetsURL(), Settings::StreamingAssetsPath());
}

TEST_F(SettingsTest, PathsAreComputedOnEveryReadFromTheCurrentDevice) {
    const std::string before = Settings::PersistentDataPath();
    // While it lives, the second sandbox is the current device, although the fixture's own sandbox
    // still exists. A path cached from the first read would still match "before".
    DeviceSandbox other;
    EXPECT_EQ(Settings::PersistentDataPath(), other.Root().string() + "/data/Android/");
    EXPECT_NE(Settings::PersistentDataPath(), before);
}

}  // namespace
}  // namespace Orn
