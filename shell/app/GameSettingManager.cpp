/*
 * Fetches the game-setting asset and applies its selected profile to Orn::Settings.
 * LoadGameSetting finds the profile, copies its switches, passes the two download values through
 * Bounded and leaves the screen size to ApplyDesignResolution. That last step starts from the
 * Settings::ScreenMin already in place, so AppSetting::Initialize has to run earlier for the
 * application's own size to count.
 */
#include "shell/app/GameSettingManager.h"

#include <fmt/format.h>

#include "engine/app/ConfigAssets.h"
#include "engine/app/Device.h"
#include "engine/serialize/JsonMapper.h"
#include "shell/app/CLog.h"
#include "shell/app/Define.h"
#include "shell/app/Settings.h"

std::string GameSettingManager::ToJson() const {
    return engine::WriteJson(*this);
}

std::shared_ptr<GameSettingManager> GameSettingManager::GetInstance() {
    if (auto loaded = engine::ConfigAssets::Load<GameSettingManager>(AssetName)) return loaded;
    // A missing asset is an empty instance, kept so that every access sees the same one.
    auto empty = std::make_shared<GameSettingManager>();
    engine::ConfigAssets::Put(AssetName, empty);
    return empty;
}

namespace {

// Returns the value unchanged when it lies in low..high, both ends included, and otherwise the
// nearer bound. With 1..64, 0 becomes 1 and 100 becomes 64.
std::int32_t Bounded(const char* key, std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value >= low && value <= high) return value;
    const std::int32_t used = value < low ? low : high;
    Orn::CLog::Warning(
        fmt::format("GameSetting {0} = {1} is outside {2}..{3}; using {4}", key, value, low, high, used));
    return used;
}

}  // namespace

void GameSettingManager::LoadGameSetting() {
    // This shared pointer must outlive the use of item, which points into the instance's Items.
    const auto manager = GetInstance();
    const GameSettingItem* item = nullptr;
    for (const auto& candidate : manager->Items)
        if (candidate.UID == manager->SelectUID) {
            item = &candidate;
            break;
        }
    // The empty instance made for a missing asset ends here as well, because it has no items.
    if (!item) {
        Orn::CLog::Error("未找到GameSettingItem配置" + std::to_string(manager->SelectUID));
        return;
    }
    Orn::CLog::Log(fmt::format("GameSetting Use Item: Name:{0},HTTPServerURL:{1} IsSDKLogin:{2}", item->Name,
                               item->HTTPServerURL, item->IsSDKLogin ? "True" : "False"));
    // This only writes an error line; the profile is still applied below, its login switch
    // included.
    if (item->IsSDKLogin && Define::EDITOR)
        Orn::CLog::Error("编辑器下无法使用SDK登录，请切换至正确的登录方式!!!!");

    Orn::Settings::IsSDKLogin = item->IsSDKLogin;
    Orn::Settings::HTTPServerURL = item->HTTPServerURL;
    Orn::Settings::IsVersionCheck = item->VerCheck;
    Orn::Settings::IsCDN = item->IsCDN;
    Orn::Settings::IsSimulationWebServer = item->IsSimulationWebServer;
    Orn::Settings::ChangeLogoType = item->ChangeLogoType;
    Orn::Settings::CustomLogoIndex = item->CustomLogoIndex;
    using Orn::Settings;
    Settings::DownloadSlots =
        Bounded("DownloadSlots", item->DownloadSlots, Settings::DownloadSlotsMin, Settings::DownloadSlotsMax);
    Settings::DownloadStartsPerFrame =
        Bounded("DownloadStartsPerFrame", item->DownloadStartsPerFrame, Settings::DownloadStartsPerFrameMin,
                Settings::DownloadStartsPerFrameMax);
    ApplyDesignResolution(*item);
}

void GameSettingManager::ApplyDesignResolution(const GameSettingItem& item) {
    glm::vec2 design = Orn::Settings::ScreenMin;
    // Two zeros keep the current size silently. Any other pair needs both sides positive, so 1080
    // with 0 is logged and ignored.
    if (item.DesignWidth != 0 || item.DesignHeight != 0) {
        if (item.DesignWidth > 0 && item.DesignHeight > 0)
            design = {static_cast<float>(item.DesignWidth), static_cast<float>(item.DesignHeight)};
        else
            Orn::CLog::Error(
                fmt::format("GameSetting {}: DesignWidth {} and DesignHeight {} are no resolution; "
                            "the design resolution stays {}x{}",
                            item.Name, item.DesignWidth, item.DesignHeight, design.x, design.y));
    }
    // Turning also applies to a kept size: 1080x1920 on a 2400x1080 device becomes 1920x1080. A
    // square screen has no orientation to match and leaves the design as it is.
    if (item.AutoRotate && engine::Device::IsOpen()) {
        const engine::DeviceProfile& device = engine::Device::Current().GetProfile();
        const bool devicePortrait = device.screenWidth < device.screenHeight;
        const bool designPortrait = design.x < design.y;
        if (device.screenWidth != device.screenHeight && devicePortrait != designPortrait)
            design = {design.y, design.x};
    }
    // This replaces the value read above as the fallback, so a second call with a 0x0 profile
    // starts from this result, not from the application's size.
    Orn::Settings::ScreenMin = design;
}
