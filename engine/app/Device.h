#pragma once
// The simulated device the application runs on: one root folder per device, holding the package
// (its streaming assets and built-in resources), the persistent data directory, the temporary
// cache directory, the device profile and the preferences file:
//
//   <root>/device.json                 the profile (written with defaults when missing)
//   <root>/prefs.json                  the preferences store
//   <root>/package/StreamingAssets     read-only content shipped in the package
//   <root>/package/Resources           built-in resources
//   <root>/data                        persistent data directory
//   <root>/cache                       temporary cache directory
//
// There is one current device per process. Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/DeviceProfile.h"
#include "engine/app/Preferences.h"

namespace engine {

class Device {
public:
    // Makes the device at `root` the current one, creating its folders when missing and its
    // profile with defaults (and a new unique identifier) when there is none. Throws
    // std::runtime_error naming the file for a bad profile or preferences file; the previous
    // device then stays current. Configuration assets loaded from the previous device are dropped.
    static Device& Open(const std::filesystem::path& root);
    // The current device; throws std::logic_error when none is open.
    static Device& Current();
    static bool IsOpen();
    // Forgets the current device without saving anything (tests, shutdown).
    static void Reset();

    const std::filesystem::path& GetRoot() const { return root; }
    std::filesystem::path GetStreamingAssetsPath() const { return root / "package" / "StreamingAssets"; }
    std::filesystem::path GetResourcesPath() const { return root / "package" / "Resources"; }
    std::filesystem::path GetPersistentDataPath() const { return root / "data"; }
    std::filesystem::path GetTemporaryCachePath() const { return root / "cache"; }
    std::filesystem::path GetProfileFile() const { return root / "device.json"; }
    std::filesystem::path GetPreferencesFile() const { return root / "prefs.json"; }

    // The profile as loaded. A simulated device may be changed while it runs (screen, language);
    // such changes are not written back to the profile file.
    const DeviceProfile& GetProfile() const { return profile; }
    DeviceProfile& GetProfile() { return profile; }
    Platform GetPlatform() const { return profile.platform; }
    Reachability GetReachability() const { return profile.reachability; }
    void SetReachability(Reachability reachability) { profile.reachability = reachability; }

    Preferences& GetPreferences() { return preferences; }

    // Hands a URL to the system: recorded in order and logged as "Open URL: <url>".
    void OpenURL(std::string_view url);
    const std::vector<std::string>& GetOpenedURLs() const { return openedUrls; }

    // Asks the application to quit: logs "Application quit requested", tells the frame loop (its
    // components get their quit call) and then saves the preferences store. A failed save is
    // logged as an error and the quit goes on. Only the first request acts; every request counts.
    void Quit();
    bool IsQuitRequested() const { return quitCount > 0; }
    int GetQuitCount() const { return quitCount; }

private:
    Device(std::filesystem::path root, DeviceProfile profile, Preferences preferences);

    std::filesystem::path root;
    DeviceProfile profile;
    Preferences preferences;
    std::vector<std::string> openedUrls;
    int quitCount = 0;
};

}  // namespace engine
