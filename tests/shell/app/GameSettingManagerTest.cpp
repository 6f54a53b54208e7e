/*
 * Checks how a list of profiles is read from a JSON asset, how the selected one is copied into the
 * static Settings, and what is logged on the way. A test writes the asset into a device sandbox,
 * calls LoadGameSetting or GetInstance, and then looks at the captured log, Settings or the loaded
 * object. The loaded instance is kept after its first use, so an asset has to be written before
 * that, or the sandbox reopened, for its content to be seen.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Log.h"
#include "shell/app/Define.h"
#include "shell/app/GameSettingManager.h"
#include "shell/app/Settings.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/shell/SettingsSnapshot.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::test::DeviceSandbox;
using Orn::Settings;

class GameSettingManagerTest : public ::testing::Test {
protected:
    void WriteAsset(const std::string& json) { sandbox.WriteResource("GameSettingManager.json", json); }

    // Members are built in this order and destroyed in reverse, so the snapshot spans the
    // sandbox's whole life.
    Orn::test::SettingsSnapshot snapshot;
    DeviceSandbox sandbox;
};

// Two items share UID 2, which tells a search that takes the first match from one that takes the
// last. The release item also reverses the defaults of VerCheck and IsSDKLogin, so a copy that did
// not happen would show.
constexpr const char* kTwoProfiles = R"({
  "SelectUID": 2,
  "Items": [
    {"UID": 1, "Name": "dev", "HTTPServerURL": "http://dev", "VerCheck": false},
    {"UID": 2, "Name": "release", "HTTPServerURL": "https://cdn.example.com/", "IsSDKLogin": true,
     "VerCheck": false, "IsCDN": true, "IsSimulationWebServer": true, "ChangeLogoType": 2, "CustomLogoIndex": 3},
    {"UID": 2, "Name": "second with the same UID", "HTTPServerURL": "http://other"}
  ]
})";

TEST_F(GameSettingManagerTest, TheFirstProfileWithTheSelectedUidIsLoggedAndCopiedIntoSettings) {
    WriteAsset(kTwoProfiles);
    LogCapture log;
    GameSettingManager::LoadGameSetting();

    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Info);
    EXPECT_EQ(log.Entries()[0].text,
              "GameSetting Use Item: Name:release,HTTPServerURL:https://cdn.example.com/ IsSDKLogin:True");
    EXPECT_TRUE(Settings::IsSDKLogin);
    EXPECT_EQ(Settings::HTTPServerURL, "https://cdn.example.com/");
    // VerCheck in the asset arrives in Settings under this other name.
    EXPECT_FALSE(Settings::IsVersionCheck);
    EXPECT_TRUE(Settings::IsCDN);
    EXPECT_TRUE(Settings::IsSimulationWebServer);
    EXPECT_EQ(Settings::ChangeLogoType, 2);
    EXPECT_EQ(Settings::CustomLogoIndex, 3);
}

TEST_F(GameSettingManagerTest, AMissingProfileLogsTheUidAndLeavesSettingsAlone) {
    // Three ways to find no profile: no item matches, the Items key is absent, or there is no
    // asset, in which case SelectUID stays 0 and the message ends in 0.
    const struct {
        const char* name;
        const char* asset;  // nullptr: no asset at all
        const char* error;
    } cases[] = {
        {"no match", R"({"SelectUID": 7, "Items": [{"UID": 1, "HTTPServerURL": "x"}]})",
         "未找到GameSettingItem配置7"},
        {"no items", R"({"SelectUID": -12})", "未找到GameSettingItem配置-12"},
        {"no asset", nullptr, "未找到GameSettingItem配置0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The instance is kept once loaded, so each case opens its own sandbox to have its asset
        // read afresh.
        DeviceSandbox device;
        if (c.asset) device.WriteResource("GameSettingManager.json", c.asset);
        LogCapture log;
        GameSettingManager::LoadGameSetting();
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].level, LogLevel::Error);
        EXPECT_EQ(log.Entries()[0].text, c.error);
        // An address that was never copied is nullopt, which differs from the empty text that a
        // found profile without an address leaves.
        EXPECT_EQ(Settings::HTTPServerURL, std::nullopt);
        EXPECT_TRUE(Settings::IsVersionCheck);
        EXPECT_FALSE(Settings::IsSDKLogin);
    }
}

TEST_F(GameSettingManagerTest,
       AnSdkLoginProfileInAnEditorBuildIsReportedEvenWithTheSwitchOffAndUsedAllTheSame) {
    Orn::CLog::SetIsShowLog(false);
    // In an editor build, choosing a profile with IsSDKLogin set is what triggers the error line.
    Define::EDITOR = true;
    WriteAsset(kTwoProfiles);
    LogCapture log;
    GameSettingManager::LoadGameSetting();
    ASSERT_EQ(log.Entries().size(), 1u);  // the info line obeys the switch
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Error);
    EXPECT_EQ(log.Entries()[0].text, "编辑器下无法使用SDK登录，请切换至正确的登录方式!!!!");
    // The profile is used all the same.
    EXPECT_TRUE(Settings::IsSDKLogin);
    EXPECT_EQ(Settings::HTTPServerURL, "https://cdn.example.com/");
}

TEST_F(GameSettingManagerTest, AnEmptyServerAddressIsCopiedAsText) {
    // An empty item has UID 0, so selecting 0 finds it and every other member keeps its default.
    WriteAsset(R"({"SelectUID": 0, "Items": [{}]})");
    LogCapture log;
    GameSettingManager::LoadGameSetting();
    EXPECT_EQ(log.Entries().at(0).text, "GameSetting Use Item: Name:,HTTPServerURL: IsSDKLogin:False");
    EXPECT_EQ(Settings::HTTPServerURL, "");
    EXPECT_TRUE(Settings::IsVersionCheck);  // a new profile checks versions
}

TEST_F(GameSettingManagerTest, TheAssetIsLoadedOnceAndAMissingOneIsTheSameEmptyInstance) {
    // No asset exists yet, so this first call creates the empty instance, and that one is kept.
    // The pointer comparison below shows that an asset written later does not replace it.
    const auto empty = GameSettingManager::GetInstance();
    EXPECT_EQ(empty->SelectUID, 0);
    EXPECT_TRUE(empty->Items.empty());
    WriteAsset(kTwoProfiles);
    EXPECT_EQ(GameSettingManager::GetInstance(), empty);

    // Reopening drops the kept instance, so the next call reads the asset that was written above.
    sandbox.Reopen();
    const auto loaded = GameSettingManager::GetInstance();
    EXPECT_EQ(loaded->Items.size(), 3u);
    EXPECT_EQ(GameSettingManager::GetInstance(), loaded);
}

TEST_F(GameSettingManagerTest, EveryStoredMemberRoundTripsInDeclarationOrder) {
    GameSettingManager manager;
    // This is 2^53 + 1, the first positive integer a double cannot hold; a path through double
    // would turn it into 9007199254740992.
    manager.SelectUID = 9007199254740993;
    GameSettingManager::GameSettingItem item;
    item.UID = 9007199254740993;
    item.Name = "名字";
    item.Des = "d";
    item.VerCheck = false;
    item.IsSDKLogin = true;
    item.HTTPServerURL = "u";
    item.IsCDN = true;
    item.IsSimulationWebServer = true;
    item.AddDefineSymbols = "A;B";
    item.ProductName = "P";
    item.Version = "1.0";
    item.ChangeLogoType = 1;
    item.CustomLogoIndex = 4;
    item.PC.VersionCode = 5;
    item.Android.Identifier = "com.a";
    // Sets both members, identifier first. PC and Android above set just one each, so their other
    // member is written with its default.
    item.iOS = {"com.i", 6};
    // The second item is left untouched, so that the defaults of a new record can be checked in
    // the written text.
    manager.Items = {item, GameSettingManager::GameSettingItem{}};

    const std::string text = manager.ToJson();
    // The ordered variant keeps keys as they stand in the text; plain nlohmann::json sorts them by
    // name, which would hide the declaration order.
    const auto json = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json["Items"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"UID",
                                              "Name",
                                              "Des",
                                              "VerCheck",
                                              "IsSDKLogin",
                                              "HTTPServerURL",
                                              "IsCDN",
                                              "IsSimulationWebServer",
                                              "AddDefineSymbols",
                                              "ProductName",
                                              "Version",
                                              "ChangeLogoType",
                                              "CustomLogoIndex",
                                              "PC",
                                              "Android",
                                              "iOS",
                                              "DesignWidth",
                                              "DesignHeight",
                                              "AutoRotate",
                                              "DownloadSlots",
                                              "DownloadStartsPerFrame"}));
    // A new record's platform entries.
    EXPECT_EQ(json["Items"][1]["PC"],
              nlohmann::ordered_json::parse(R"({"Identifier": "com.Zarko.Default", "VersionCode": 1})"));

    WriteAsset(text);
    const auto loaded = GameSettingManager::GetInstance();
    // Comparing whole texts also covers the members this test never assigns, such as DesignWidth
    // and AutoRotate.
    EXPECT_EQ(loaded->ToJson(), text);
}

TEST_F(GameSettingManagerTest, ThePaceKeysAreOptionalAndClampedToTheirBounds) {
    const struct {
        // Spliced in right after "UID": 3, hence the leading comma in each non-empty entry.
        const char* keys;  // members added to the profile
        // The values expected after clamping to 1..64: 0 becomes 1 and 65 becomes 64, while an
        // absent key gives 5 slots and 1 start.
        std::int32_t slots, starts;
        const char* warning;  // expected warning text, or nullptr for none
    } cases[] = {
        {"", 5, 1, nullptr},
        {R"(, "DownloadSlots": 32, "DownloadStartsPerFrame": 8)", 32, 8, nullptr},
        {R"(, "DownloadSlots": 1, "DownloadStartsPerFrame": 64)", 1, 64, nullptr},
        {R"(, "DownloadSlots": 64)", 64, 1, nullptr},
        {R"(, "DownloadSlots": 0)", 1, 1, "GameSetting DownloadSlots = 0 is outside 1..64; using 1"},
        {R"(, "DownloadSlots": 65)", 64, 1, "GameSetting DownloadSlots = 65 is outside 1..64; using 64"},
        {R"(, "DownloadStartsPerFrame": -3)", 5, 1,
         "GameSetting DownloadStartsPerFrame = -3 is outside 1..64; using 1"},
        {R"(, "DownloadStartsPerFrame": 1000)", 5, 64,
         "GameSetting DownloadStartsPerFrame = 1000 is outside 1..64; using 64"},
    };
    // Before any load, Settings already holds the same values that a profile without these keys
    // gives.
    EXPECT_EQ(Settings::DownloadSlots, 5);
    EXPECT_EQ(Settings::DownloadStartsPerFrame, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        DeviceSandbox device;
        device.WriteResource("GameSettingManager.json",
                             std::string(R"({"SelectUID": 3, "Items": [{"UID": 3)") + c.keys + "}]}");
        // A value left over from the case before must not survive a profile without the key.
        Settings::DownloadSlots = 17;
        Settings::DownloadStartsPerFrame = 9;
        LogCapture log;
        GameSettingManager::LoadGameSetting();
        EXPECT_EQ(Settings::DownloadSlots, c.slots);
        EXPECT_EQ(Settings::DownloadStartsPerFrame, c.starts);
        // Filtered by level, because a profile that is found also writes its info line.
        std::vector<std::string> warnings;
        for (const auto& entry : log.Entries())
            if (entry.level == LogLevel::Warning) warnings.push_back(entry.text);
        if (c.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(GameSettingManagerTest, ABadAssetIsRefusedWithTheFileAndTheMember) {
    // The selected item is valid and only the other one holds text where a number belongs, so this
    // shows that one bad item refuses the whole asset. The path in the message counts from zero,
    // which makes the second item Items[1].
    WriteAsset(R"({"SelectUID": 1, "Items": [{"UID": 1}, {"UID": "2"}]})");
    try {
        GameSettingManager::LoadGameSetting();
        ADD_FAILURE() << "a bad asset was accepted";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("GameSettingManager.json"), std::string::npos) << message;
        EXPECT_NE(message.find("Items[1].UID: expected a signed 64-bit integer, found a string"),
                  std::string::npos)
            << message;
    }
    // The failure comes before anything is copied, so the address is still unset.
    EXPECT_EQ(Settings::HTTPServerURL, std::nullopt);
}

}  // namespace
