/*
 * Checks two pieces of VersionCheckMgr directly, without a server or frames: how the version
 * address is put together from the settings, and how the device manifest is written from the
 * remote one. Settings are changed freely because a snapshot member accompanies the manager in the
 * fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/core/Log.h"
#include "shell/update/VersionCheckMgr.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/shell/SettingsSnapshot.h"

namespace Orn {
namespace {

class VersionCheckMgrTest : public ::testing::Test {
protected:
    // Declared first, so the device exists before the settings snapshot and the manager are built
    // and is destroyed after them. The version 2.3.4 reappears in the expected addresses.
    engine::test::DeviceSandbox sandbox{[] {
        engine::DeviceProfile profile;
        profile.appVersion = "2.3.4";
        return profile;
    }()};
    test::SettingsSnapshot settings;
    VersionCheckMgr mgr;
};

TEST_F(VersionCheckMgrTest, VersionUrlForEachServerMode) {
    Settings::HTTPServerURL = "http://ver.example/";
    Settings::Channel = "ch1";

    // The simulation mode is tested first: it asks for a plain file per platform and adds no
    // query.
    Settings::IsSimulationWebServer = true;
    EXPECT_EQ(mgr.GetVersionUrl(), "http://ver.example/Version_Android.txt");

    Settings::IsSimulationWebServer = false;
    Settings::IsCDN = true;
    EXPECT_EQ(mgr.GetVersionUrl(), "http://ver.example/Version?v=2.3.4&pf=Android&ch=ch1");

    Settings::IsCDN = false;
    engine::LogCapture log;
    // The time stamp depends on the clock, so its form is matched instead of its value.
    const std::string url = mgr.GetVersionUrl();
    EXPECT_TRUE(std::regex_match(
        url,
        std::regex(
            R"(http://ver\.example/Version\?v=2\.3\.4&pf=Android&ch=ch1&t=\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ)")))
        << url;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Version:" + url));
}

TEST_F(VersionCheckMgrTest, SaveWritesDeviceManifestWithHeaderVersionOnlyWhenComplete) {
    mgr.remoteABRes = std::make_shared<ABResInfo>("7|data\na.bundle|0123|10|False|7\n", false);
    const auto file = std::filesystem::path(Settings::PersistentDataPath()) / "ABFiles.txt";
    // The unfinished save comes first and the complete one overwrites it, so the header must
    // change from 0 to 7 while the data field and the entry stay.
    for (bool complete : {false, true}) {
        mgr.saveABFileInfo(complete);
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const ABResInfo back(text.str(), false);
        EXPECT_EQ(back.Version, complete ? 7 : 0);
        EXPECT_EQ(back.VersionData, "data");
        ASSERT_EQ(back.dicFileInfo.size(), 1u);
    }
}

TEST_F(VersionCheckMgrTest, SaveWithoutRemoteManifestIsAnError) {
    EXPECT_THROW(mgr.saveABFileInfo(true), std::logic_error);
}

}  // namespace
}  // namespace Orn
