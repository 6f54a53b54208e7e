/*
 * Logs each request, stores the callbacks of those that expect an answer, and turns answer
 * messages into role reports and callback calls. A request and its answer meet only through the
 * static callbacks, and IsAdReady and RoleInfo carry state between calls. ReceiveMessage matches
 * the message name and may call the virtual SubmitRoleData, so an override in a subclass also
 * handles the automatic reports. Event builds the JSON and leaves delivery to the virtual
 * eventSend, which does nothing here.
 */
#include "shell/sdk/VamuSDKBase.h"

#include "engine/core/SceneObject.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/sdk/VamuSDKAndroid.h"

namespace SDK::Vamu {

using Orn::CLog;

// The setting is read once, here; changing it later does not affect a bridge that already exists.
VamuSDKBase* VamuSDKBase::Create(engine::SceneObject& parent) {
    auto* object = engine::SceneObject::Create("__VamuSDK", &parent.GetNode());
    if (Orn::Settings::IsSDKLogin) return object->AddComponent<VamuSDKAndroid>();
    return object->AddComponent<VamuSDKBase>();
}

void VamuSDKBase::Initilize() {
    CLog::Log("[VamuSDKBase] Initilize");
}

void VamuSDKBase::SetIsShowLog(bool) {}

void VamuSDKBase::Login(TextCallback onSuccess, TextCallback onError) {
    CLog::Log("[VamuSDKBase] Login");
    onLoginSuccess = std::move(onSuccess);
    onLoginError = std::move(onError);
}

void VamuSDKBase::Logout() {
    CLog::Log("[VamuSDKBase] Logout");
}

void VamuSDKBase::Exit() {
    CLog::Log("[VamuSDKBase] Exit");
}

void VamuSDKBase::Pay(const std::string& jsonArgs, TextCallback onSuccess, TextCallback onError) {
    CLog::Log("[VamuSDKBase] Pay", jsonArgs);
    onPaySuccess = std::move(onSuccess);
    onPayError = std::move(onError);
}

void VamuSDKBase::RealNameVerify() {
    CLog::Log("[VamuSDKBase] RealNameVerify");
}

void VamuSDKBase::SubmitRoleData() {
    CLog::Log("[VamuSDKBase] SubmitRoleData:" + RoleInfo.ToString());
}

void VamuSDKBase::AccountCenter() {
    CLog::Log("[VamuSDKBase] AccountCenter");
}

void VamuSDKBase::RewardVideoAd(const std::string& jsonArgs, Callback onSuccess, TextCallback onError) {
    CLog::Log("[VamuSDKBase] RewardVideoAd", jsonArgs);
    // Stays false until onRequestADSuccessCallback arrives. The flag is not checked here, so a
    // request made while it is false still goes through.
    IsAdReady = false;
    onRewardVideoAdSuccess = std::move(onSuccess);
    onRewardVideoAdError = std::move(onError);
}

void VamuSDKBase::Test1() {
    CLog::Log("[VamuSDKBase] Test1");
}
void VamuSDKBase::Test2() {
    CLog::Log("[VamuSDKBase] Test2");
}
void VamuSDKBase::Test3() {
    CLog::Log("[VamuSDKBase] Test3");
}

void VamuSDKBase::Event(const std::string& eventName, const engine::sdk::EventArgs* args) {
    std::optional<std::string> json;
    // A null map leaves json absent and is logged as "null"; an empty map still yields a present
    // string.
    if (args) json = engine::sdk::ToJson(*args).dump();
    CLog::Log("[VamuSDKBase] Event", eventName, json ? *json : std::string("null"));
    eventSend(eventName, json);
}

void VamuSDKBase::eventSend(const std::string&, const std::optional<std::string>&) {}

bool VamuSDKBase::ReceiveMessage(std::string_view method, const std::optional<std::string>& arg) {
    // Callbacks get an empty string for an absent argument and cannot tell the two apart.
    const std::string text = arg.value_or(std::string());
    // Each report below runs the callback stored by the request, when there is one; answers with no
    // stored callback are dropped, as the publisher's SDK may answer requests made before a restart.
    if (method == "onInitSuccessCallback") {
        // Set before the call because SubmitRoleData reads RoleInfo. The value stays afterwards,
        // so a later SubmitRoleData reuses it unless the caller changes it.
        RoleInfo.dataType = static_cast<std::int32_t>(SubmitRoleType::DEVICE_ACTIVE);
        SubmitRoleData();
    } else if (method == "loginSuccessCallback") {
        // The report precedes the login callback, so role fields which that callback fills in are
        // not part of it.
        RoleInfo.dataType = static_cast<std::int32_t>(SubmitRoleType::PID_EVENT);
        SubmitRoleData();
        if (onLoginSuccess) onLoginSuccess(text);
    } else if (method == "loginErrorCallback") {
        if (onLoginError) onLoginError(text);
    } else if (method == "onBindAccountSuccessCallback") {
        RoleInfo.dataType = static_cast<std::int32_t>(SubmitRoleType::BIND_THIRED);
        SubmitRoleData();
    } else if (method == "paySuccessCallback") {
        if (onPaySuccess) onPaySuccess(text);
    } else if (method == "payErrorCallback") {
        if (onPayError) onPayError(text);
    } else if (method == "onRequestADSuccessCallback") {
        IsAdReady = true;
    } else if (method == "onRewardVideoAdSuccessCallback") {
        if (onRewardVideoAdSuccess) onRewardVideoAdSuccess();
    } else if (method == "onRewardVideoAdErrorCallback") {
        if (onRewardVideoAdError) onRewardVideoAdError(text);
    } else {
        return false;
    }
    // A known name counts as handled even when no callback was stored.
    return true;
}

}  // namespace SDK::Vamu
