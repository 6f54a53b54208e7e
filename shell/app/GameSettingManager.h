#pragma once
// The game-setting profiles of the application: a configuration asset among the built-in
// resources ("GameSettingManager.json", members by name; missing members keep the values of a new
// record), of which one instance exists per device. LoadGameSetting applies the selected profile
// to Orn::Settings. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/serialize/JsonRecord.h"

class GameSettingManager {
public:
    struct GameSettingPlatform {
        // The bundle identifier for that platform.
        std::string Identifier = "com.Zarko.Default";
        std::int32_t VersionCode = 1;
    };

    // One profile. Des, AddDefineSymbols, ProductName, Version and the platform entries are used
    // when building the application, not by the running shell; they are kept and stored all the same.
    struct GameSettingItem {
        std::int64_t UID = 0;
        std::string Name;
        std::string Des;
        bool VerCheck = true;
        bool IsSDKLogin = false;
        std::string HTTPServerURL;
        bool IsCDN = false;
        bool IsSimulationWebServer = false;
        std::string AddDefineSymbols;
        std::string ProductName;
        std::string Version;
        std::int32_t ChangeLogoType = 0;
        std::int32_t CustomLogoIndex = 0;
        GameSettingPlatform PC;
        GameSettingPlatform Android;
        GameSettingPlatform iOS;
        // The design resolution of this profile (Settings::ScreenMin, and with it the orientation:
        // portrait when narrower than tall). 0 keeps the application's own (AppSetting::ScreenMin).
        std::int32_t DesignWidth = 0;
        std::int32_t DesignHeight = 0;
        // A game that plays either way up: the design resolution is turned to the device's
        // orientation (its profile's screen) when the two differ.
        bool AutoRotate = false;
        // Optional: the hot update's pace (Orn::Settings::DownloadSlots, DownloadStartsPerFrame).
        // Raising them helps releases of many small files, at the price of more work per frame:
        // every start and every stored file is handled on the main thread in the frame it happens.
        std::int32_t DownloadSlots = 5;
        std::int32_t DownloadStartsPerFrame = 1;
    };

    static constexpr std::string_view AssetName = "GameSettingManager";

    std::int64_t SelectUID = 0;
    // All profiles, in the order they were entered.
    std::vector<GameSettingItem> Items;

    // The device's instance: loaded on first access, an empty one when the asset is missing.
    // Throws std::runtime_error naming the file for an asset that cannot be read.
    static std::shared_ptr<GameSettingManager> GetInstance();

    // Applies the first profile whose UID is SelectUID to Orn::Settings; without one, logs an
    // error and leaves Settings as they are. Its design resolution and rotation set
    // Settings::ScreenMin, so orientation is a setting of the profile and the device, not of the
    // build; a resolution with only one side, or a negative one, is an error line and is ignored.
    // A pace key outside its bounds is clamped into them, with a warning that names the key.
    static void LoadGameSetting();
    // The profile's part of LoadGameSetting that sets Settings::ScreenMin.
    static void ApplyDesignResolution(const GameSettingItem& item);

    // Every member, in declaration order, as the asset stores it (compact JSON text).
    std::string ToJson() const;
};

// The asset's members, by name with strict types (engine/serialize/JsonMapper.h).
ORN_JSON_RECORD(GameSettingManager::GameSettingPlatform, Identifier, VersionCode)
ORN_JSON_RECORD(GameSettingManager::GameSettingItem, UID, Name, Des, VerCheck, IsSDKLogin, HTTPServerURL,
                IsCDN, IsSimulationWebServer, AddDefineSymbols, ProductName, Version, ChangeLogoType,
                CustomLogoIndex, PC, Android, iOS, DesignWidth, DesignHeight, AutoRotate, DownloadSlots,
                DownloadStartsPerFrame)
ORN_JSON_RECORD(GameSettingManager, SelectUID, Items)
