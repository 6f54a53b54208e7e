/*
 * Tests the simulated device: a root folder holding a profile, preferences and the data folders,
 * with one device at a time being the current one. Opening a root creates what is missing or loads
 * what is there, and a bad profile leaves the previously opened device current. Most tests work in
 * a sandbox and reopen it to see what reached the disk and what lived only in the running device.
 * Captured log lines and armed write faults show how quitting behaves, including when its save
 * fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/app/Device.h"
#include "engine/app/DeviceProfile.h"
#include "engine/core/Log.h"
#include "engine/core/WholeFile.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/device/FailingWrites.h"

namespace engine {
namespace {

using test::DeviceSandbox;

std::string ReadFile(const std::filesystem::path& file) {
    return ReadWholeFile(file);
}

TEST(Device, OpeningAnEmptyRootCreatesTheLayoutAndAProfileThatKeepsItsIdentity) {
    DeviceSandbox sandbox;
    const auto fresh = sandbox.Root() / "fresh";
    // The trailing slash is deliberate: as paths, "fresh/" and "fresh" compare unequal, so the
    // check of GetRoot() passes only if the slash was dropped.
    Device& device = Device::Open(fresh.string() + "/");

    EXPECT_EQ(device.GetRoot(), fresh);
    EXPECT_EQ(device.GetStreamingAssetsPath(), fresh / "package" / "StreamingAssets");
    EXPECT_EQ(device.GetPersistentDataPath(), fresh / "data");
    EXPECT_EQ(device.GetTemporaryCachePath(), fresh / "cache");
    for (const auto& folder : {device.GetStreamingAssetsPath(), device.GetResourcesPath(),
                               device.GetPersistentDataPath(), device.GetTemporaryCachePath()})
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;

    EXPECT_EQ(device.GetPlatform(), Platform::Android);
    const std::string id = device.GetProfile().uniqueIdentifier;
    EXPECT_EQ(id.size(), 32u);
    ASSERT_TRUE(std::filesystem::exists(device.GetProfileFile()));

    // Closes the device, so the next Open() has to take the identifier from the profile file. From
    // here on the earlier reference must not be used.
    Device::Reset();
    EXPECT_FALSE(Device::IsOpen());
    // Without an open device, Current() throws and does not open one by itself.
    EXPECT_THROW(Device::Current(), std::logic_error);
    EXPECT_EQ(Device::Open(fresh).GetProfile().uniqueIdentifier, id);
}

TEST(DeviceProfile, EveryFieldSurvivesASaveAndLoad) {
    DeviceSandbox sandbox;
    DeviceProfile p;
    p.platform = Platform::MacOS;
    p.screenWidth = 2436;
    p.screenHeight = 1125;
    // The half in 925.5 checks that fractions survive. It has an exact binary form, so the
    // comparison of whole profiles below can be exact.
    p.cutouts = {{0, 100, 90, 925.5f}, {2346, 100, 90, 925}};
    p.model = "Phone X";
    p.memoryMB = 2048;
    p.uniqueIdentifier = "abc";
    p.language = "ChineseTraditional";
    p.reachability = Reachability::CarrierData;
    p.appVersion = "1.2.3";
    p.bundleIdentifier = "com.example.game";
    p.engineName = "Engine";
    p.engineVersion = "9.9";
    const auto file = sandbox.Root() / "copy.json";
    p.SaveFile(file);
    // One comparison covers the whole profile, so a field added to it should also be given a value
    // above, or its loss might go unnoticed.
    EXPECT_EQ(DeviceProfile::LoadFile(file), p);
}

TEST(DeviceProfile, MissingKeysKeepDefaultsAndUnknownKeysAreRefused) {
    // The screen object gives only a width, so defaults must also fill gaps inside a nested object
    // and not just at the top level.
    const auto p = DeviceProfile::FromJson(
        R"({"platform": "iOS", "screen": {"width": 750}, "reachability": "NotReachable"})");
    DeviceProfile expected;
    expected.platform = Platform::IOS;
    expected.screenWidth = 750;
    expected.reachability = Reachability::NotReachable;
    EXPECT_EQ(p, expected);
    // The profile is the project's own file: a misspelt key would silently keep a default.
    try {
        // Unlike a missing key, a key the profile does not know is an error, and the message must
        // quote it.
        DeviceProfile::FromJson(R"({"screen": {"widht": 750}})");
        ADD_FAILURE() << "a misspelt key was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("unknown key \"widht\""), std::string::npos) << e.what();
    }
}

TEST(DeviceProfile, ABadProfileFileIsRefusedWithItsNameAndTheReasonAndTheOldDeviceStays) {
    struct Case {
        const char* document;
        const char* reason;
    };
    // Each reason gives the path to the offending value, with list positions counted from zero:
    // cutouts[1] is the second cutout. The value 9999999999 is an integer but exceeds the 32-bit
    // maximum of 2147483647, so it is reported as out of range and not as a wrong type.
    const Case cases[] = {
        {"{\"platform\": \"Android\",", "invalid JSON"},
        {"[1, 2]", "DeviceProfile: expected an object, found an array"},
        {R"({"platform": "Symbian"})",
         "DeviceProfile.platform: unknown value \"Symbian\" (known: Android, iOS,"},
        {R"({"reachability": "WiFi"})", "DeviceProfile.reachability: unknown value \"WiFi\""},
        {R"({"memoryMB": "4GB"})",
         "DeviceProfile.memoryMB: expected a signed 32-bit integer, found a string"},
        {R"({"memoryMB": 1.5})", "DeviceProfile.memoryMB: expected a signed 32-bit integer, found a number"},
        {R"({"memoryMB": 9999999999})", "DeviceProfile.memoryMB: value out of range"},
        {R"({"model": null})", "DeviceProfile.model: expected a string, found null"},
        {R"({"screen": {"cutouts": [{"x": 1}, {"y": "top"}]}})",
         "DeviceProfile.screen.cutouts[1].y: expected a number, found a string"},
        {R"({"screen": {"width": 0, "height": 10}})",
         "DeviceProfile.screen: must have a positive width and height"},
        {R"({"screen": 5})", "DeviceProfile.screen: expected an object, found an integer"},
    };
    DeviceSandbox sandbox;
    const auto badRoot = sandbox.Root() / "bad";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        std::filesystem::create_directories(badRoot);
        // The profile has to be in place before Open(), which would otherwise create a fresh and
        // valid one. Each case overwrites the document of the one before.
        std::ofstream(badRoot / "device.json") << c.document;
        try {
            Device::Open(badRoot);
            ADD_FAILURE() << "opened a device with a bad profile";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("bad device profile " + (badRoot / "device.json").string() + ": "),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // The failed Open() must not have replaced or closed the sandbox's device.
        EXPECT_EQ(Device::Current().GetRoot(), sandbox.Root());
    }
}

TEST(Device, ReachabilityChangesWhileRunningWithoutTouchingTheProfileFile) {
    DeviceProfile profile;
    profile.reachability = Reachability::LocalNetwork;
    DeviceSandbox sandbox(profile);
    Device& device = sandbox.GetDevice();
    // Taken before the changes, so that the comparison below shows the file was not rewritten.
    const std::string before = ReadFile(device.GetProfileFile());

    device.SetReachability(Reachability::CarrierData);
    EXPECT_EQ(Device::Current().GetReachability(), Reachability::CarrierData);
    device.SetReachability(Reachability::NotReachable);
    EXPECT_EQ(Device::Current().GetReachability(), Reachability::NotReachable);
    EXPECT_EQ(ReadFile(device.GetProfileFile()), before);
    // Reopening reads the profile again, so the value set while running is gone and the stored one
    // is back.
    EXPECT_EQ(sandbox.Reopen().GetReachability(), Reachability::LocalNetwork);
}

TEST(Device, OpenedUrlsAreRecordedInOrderAndLogged) {
    DeviceSandbox sandbox;
    // Capturing starts after the sandbox has opened its device, and before the calls whose lines
    // are checked.
    LogCapture log;
    sandbox.GetDevice().OpenURL("https://example.com/download");
    // Addresses of other schemes than https are recorded and logged in the same way.
    sandbox.GetDevice().OpenURL("market://details?id=x");
    EXPECT_EQ(sandbox.GetDevice().GetOpenedURLs(),
              (std::vector<std::string>{"https://example.com/download", "market://details?id=x"}));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Open URL: https://example.com/download"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Open URL: market://details?id=x"));
}

TEST(Device, QuitIsRecordedLoggedAndSavesThePreferencesOnce) {
    DeviceSandbox sandbox;
    Device& device = sandbox.GetDevice();
    device.GetPreferences().SetInt("Reporter_msglog", 1);
    LogCapture log;
    EXPECT_FALSE(device.IsQuitRequested());
    device.Quit();
    EXPECT_TRUE(device.IsQuitRequested());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Application quit requested"));
    // No Save() was called here, so the value can only have reached the file through the quit.
    EXPECT_EQ(sandbox.Reopen().GetPreferences().GetInt("Reporter_msglog", -1), 1);

    // Later requests count but do not run the quit again.
    Device& again = Device::Current();
    // This is the first quit of the reopened device, whose count started again at zero; together
    // with the one below it makes two, not three.
    again.Quit();
    log.Clear();
    // Changed after the first quit on purpose. The second one must not save, so the reopened store
    // still reads 1, and the cleared log must stay without an Info line.
    again.GetPreferences().SetInt("Reporter_msglog", 2);
    again.Quit();
    EXPECT_EQ(again.GetQuitCount(), 2);
    EXPECT_EQ(log.Count(LogLevel::Info), 0u);
    EXPECT_EQ(sandbox.Reopen().GetPreferences().GetInt("Reporter_msglog", -1), 1);
}

TEST(Device, AFailedSaveAtQuitIsLoggedAndTheQuitGoesOn) {
    DeviceSandbox sandbox;
    Device& device = sandbox.GetDevice();
    // Gives the quit something to save; an unchanged store might not be written, and the armed
    // fault would then never be met.
    device.GetPreferences().SetString("k", "v");
    LogCapture log;
    test::FailingWrites faults(FileFaultStage::Flush);
    // Must not throw although the save fails: the failure goes to the log as an error and the
    // request to quit still stands.
    device.Quit();
    EXPECT_EQ(faults.Remaining(), 0) << "the quit did not try to save";
    EXPECT_TRUE(device.IsQuitRequested());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "preferences were not saved at quit: cannot write"));
}

}  // namespace
}  // namespace engine
