#include "shell/app/GameSettingManager.h"

#include <fmt/format.h>

#include "engine/app/ConfigAssets.h"
#include "engine/app/JsonFields.h"
#include "shell/app/CLog.h"
#include "shell/app/Define.h"
#include "shell/app/Settings.h"

using engine::ReadJsonField;

void ReadJson(const nlohmann::json& v, GameSettingManager::GameSettingPlatform& platform) {
    ReadJsonField(v, "Identifier", platform.Identifier);
    ReadJsonField(v, "VersionCode", platform.VersionCode);
}

void ReadJson(const nlohmann::json& v, GameSettingManager::GameSettingItem& item) {
    ReadJsonField(v, "UID", item.UID);
    ReadJsonField(v, "Name", item.Name);
    ReadJsonField(v, "Des", item.Des);
    ReadJsonField(v, "VerCheck", item.VerCheck);
    ReadJsonField(v, "IsSDKLogin", item.IsSDKLogin);
    ReadJsonField(v, "HTTPServerURL", item.HTTPServerURL);
    ReadJsonField(v, "IsCDN", item.IsCDN);
    ReadJsonField(v, "IsSimulationWebServer", item.IsSimulationWebServer);
    ReadJsonField(v, "AddDefineSymbols", item.AddDefineSymbols);
    ReadJsonField(v, "ProductName", item.ProductName);
    ReadJsonField(v, "Version", item.Version);
    ReadJsonField(v, "ChangeLogoType", item.ChangeLogoType);
    ReadJsonField(v, "CustomLogoIndex", item.CustomLogoIndex);
    ReadJsonField(v, "PC", item.PC);
    ReadJsonField(v, "Android", item.Android);
    ReadJsonField(v, "iOS", item.iOS);
}

void ReadJson(const nlohmann::json& v, GameSettingManager& manager) {
    ReadJsonField(v, "SelectUID", manager.SelectUID);
    ReadJsonField(v, "Items", manager.Items);
}

namespace {

nlohmann::ordered_json PlatformJson(const GameSettingManager::GameSettingPlatform& p) {
    nlohmann::ordered_json j;
    j["Identifier"] = p.Identifier;
    j["VersionCode"] = p.VersionCode;
    return j;
}

}  // namespace

nlohmann::ordered_json GameSettingManager::ToJson() const {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& item : Items) {
        nlohmann::ordered_json j;
        j["UID"] = item.UID;
        j["Name"] = item.Name;
        j["Des"] = item.Des;
        j["VerCheck"] = item.VerCheck;
        j["IsSDKLogin"] = item.IsSDKLogin;
        j["HTTPServerURL"] = item.HTTPServerURL;
        j["IsCDN"] = item.IsCDN;
        j["IsSimulationWebServer"] = item.IsSimulationWebServer;
        j["AddDefineSymbols"] = item.AddDefineSymbols;
        j["ProductName"] = item.ProductName;
        j["Version"] = item.Version;
        j["ChangeLogoType"] = item.ChangeLogoType;
        j["CustomLogoIndex"] = item.CustomLogoIndex;
        j["PC"] = PlatformJson(item.PC);
        j["Android"] = PlatformJson(item.Android);
        j["iOS"] = PlatformJson(item.iOS);
        items.push_back(std::move(j));
    }
    nlohmann::ordered_json j;
    j["SelectUID"] = SelectUID;
    j["Items"] = std::move(items);
    return j;
}

std::shared_ptr<GameSettingManager> GameSettingManager::GetInstance() {
    if (auto loaded = engine::ConfigAssets::Load<GameSettingManager>(AssetName)) return loaded;
    // A missing asset is an empty instance, kept so that every access sees the same one.
    auto empty = std::make_shared<GameSettingManager>();
    engine::ConfigAssets::Put(AssetName, empty);
    return empty;
}

void GameSettingManager::LoadGameSetting() {
    const auto manager = GetInstance();
    const GameSettingItem* item = nullptr;
    for (const auto& candidate : manager->Items)
        if (candidate.UID == manager->SelectUID) {
            item = &candidate;
            break;
        }
    if (!item) {
        Orn::CLog::Error("未找到GameSettingItem配置" + std::to_string(manager->SelectUID));
        return;
    }
    Orn::CLog::Log(fmt::format("GameSetting Use Item: Name:{0},HTTPServerURL:{1} IsSDKLogin:{2}", item->Name,
                               item->HTTPServerURL, item->IsSDKLogin ? "True" : "False"));
    if (item->IsSDKLogin && Define::EDITOR)
        Orn::CLog::Error("编辑器下无法使用SDK登录，请切换至正确的登录方式!!!!");

    Orn::Settings::IsSDKLogin = item->IsSDKLogin;
    Orn::Settings::HTTPServerURL = item->HTTPServerURL;
    Orn::Settings::IsVersionCheck = item->VerCheck;
    Orn::Settings::IsCDN = item->IsCDN;
    Orn::Settings::IsSimulationWebServer = item->IsSimulationWebServer;
    Orn::Settings::ChangeLogoType = item->ChangeLogoType;
    Orn::Settings::CustomLogoIndex = item->CustomLogoIndex;
}
