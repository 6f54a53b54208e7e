/*
 * Saves a fixed set of global shell settings on construction and writes them back on destruction,
 * so the lifetime of the object bounds the changes a test makes. The values live in several
 * classes of static variables, and the snapshot holds its own copy of each. Nothing is restored
 * early: code that runs before the destructor still sees the test's values.
 */
#pragma once
// Settings are process-wide and never reset by the shell; tests take a snapshot before they
// change anything and put it back afterwards, so every test sees the initial values.
#include "shell/app/AppSetting.h"
#include "shell/app/CLog.h"
#include "shell/app/Define.h"
#include "shell/app/Settings.h"

namespace Orn::test {

// Snapshots may nest if they are destroyed in reverse order. Say IsCDN is false when the first is
// taken and true when the second is: the second puts back true, then the first puts back false.
// Destroyed the other way round, they would leave it true.
class SettingsSnapshot {
public:
    // Reads the current values, whatever they are, not built-in defaults; a snapshot taken after a
    // change preserves that change. A new setting needs a field, an initializer here and an
    // assignment in the destructor.
    SettingsSnapshot()
        : screenMin(Settings::ScreenMin),
          appScreenMin(OrnApp::AppSetting::ScreenMin),
          channel(Settings::Channel),
          isVersionCheck(Settings::IsVersionCheck),
          isForcedUpdate(Settings::IsForcedUpdate),
          apkState(Settings::ApkState),
          servState(Settings::ServState),
          httpServerUrl(Settings::HTTPServerURL),
          loginUrl(Settings::LoginUrl),
          isCdn(Settings::IsCDN),
          isSimulationWebServer(Settings::IsSimulationWebServer),
          isSdkLogin(Settings::IsSDKLogin),
          changeLogoType(Settings::ChangeLogoType),
          customLogoIndex(Settings::CustomLogoIndex),
          webConnectTimeout(Settings::WebConnectTimeout),
          webStallTimeout(Settings::WebStallTimeout),
          versionReplyMaxBytes(Settings::VersionReplyMaxBytes),
          manifestMaxBytes(Settings::ManifestMaxBytes),
          configSourceMaxBytes(Settings::ConfigSourceMaxBytes),
          downloadSlots(Settings::DownloadSlots),
          downloadStartsPerFrame(Settings::DownloadStartsPerFrame),
          editor(Define::EDITOR),
          reflect(Define::REFLECT),
          showLog(CLog::isShowLog) {}

    // Writes back every saved value, changed or not, and so also undoes changes made by the code
    // under test. A setting without a line here keeps what the test left in it.
    ~SettingsSnapshot() {
        Settings::ScreenMin = screenMin;
        OrnApp::AppSetting::ScreenMin = appScreenMin;
        Settings::Channel = channel;
        Settings::IsVersionCheck = isVersionCheck;
        Settings::IsForcedUpdate = isForcedUpdate;
        Settings::ApkState = apkState;
        Settings::ServState = servState;
        Settings::HTTPServerURL = httpServerUrl;
        Settings::LoginUrl = loginUrl;
        Settings::IsCDN = isCdn;
        Settings::IsSimulationWebServer = isSimulationWebServer;
        Settings::IsSDKLogin = isSdkLogin;
        Settings::ChangeLogoType = changeLogoType;
        Settings::CustomLogoIndex = customLogoIndex;
        Settings::WebConnectTimeout = webConnectTimeout;
        Settings::WebStallTimeout = webStallTimeout;
        Settings::VersionReplyMaxBytes = versionReplyMaxBytes;
        Settings::ManifestMaxBytes = manifestMaxBytes;
        Settings::ConfigSourceMaxBytes = configSourceMaxBytes;
        Settings::DownloadSlots = downloadSlots;
        Settings::DownloadStartsPerFrame = downloadStartsPerFrame;
        Define::EDITOR = editor;
        Define::REFLECT = reflect;
        CLog::isShowLog = showLog;
    }

private:
    // Two separate globals share the name ScreenMin, one in Settings and one in AppSetting, so
    // each needs its own copy.
    glm::vec2 screenMin, appScreenMin;
    std::string channel;
    bool isVersionCheck, isForcedUpdate;
    std::int32_t apkState, servState;
    // Optional, so that an unset URL comes back as unset and not as an empty string.
    std::optional<std::string> httpServerUrl, loginUrl;
    bool isCdn, isSimulationWebServer, isSdkLogin;
    std::int32_t changeLogoType, customLogoIndex;
    std::chrono::milliseconds webConnectTimeout, webStallTimeout;
    std::uint64_t versionReplyMaxBytes, manifestMaxBytes, configSourceMaxBytes;
    std::int32_t downloadSlots, downloadStartsPerFrame;
    bool editor, reflect, showLog;
};

}  // namespace Orn::test

namespace Orn {
// The old spelling of the test namespace, kept only until work written against it has moved over.
namespace testing = test;
}  // namespace Orn
