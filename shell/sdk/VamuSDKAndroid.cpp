/*
 * Android side of the publisher bridge, which forwards each operation to static methods of a Java
 * object. onAwake creates that object and has to run before the operations that reach it through
 * Sdk. Operations with a result pass their callbacks to the base class first and then make the
 * Java call.
 */
#include "shell/sdk/VamuSDKAndroid.h"

#include <stdexcept>

#include "shell/app/CLog.h"

namespace SDK::Vamu {

using engine::sdk::JavaObject;
using Orn::CLog;

// Throws a named error when onAwake has not run, instead of dereferencing an empty value.
const JavaObject& VamuSDKAndroid::Sdk() {
    if (!vamuSDK) throw std::logic_error("VamuSDKAndroid: the Java SDK object was never created");
    return *vamuSDK;
}

void VamuSDKAndroid::onAwake() {
    currentActivity = JavaObject::GetStaticObject(engine::sdk::kPlayerActivityClass, "currentActivity");
    vamuSDK.emplace("com.OrnSDK.VamuSDK");
}

void VamuSDKAndroid::Initilize() {
    Sdk().CallStatic("Initilize");
}

// Uses a Java object of its own and not Sdk, so it does not depend on onAwake.
void VamuSDKAndroid::SetIsShowLog(bool isShow) {
    JavaObject log("com.OrnSDK.CLog");
    log.CallStatic("SetIsShowLog", isShow);
}

// The base class receives the callbacks before the Java call begins, so a quick answer cannot get
// ahead of them. Pay and RewardVideoAd keep the same order.
void VamuSDKAndroid::Login(TextCallback onSuccess, TextCallback onError) {
    VamuSDKBase::Login(std::move(onSuccess), std::move(onError));
    Sdk().CallStatic("Login");
}

void VamuSDKAndroid::Logout() {
    Sdk().CallStatic("Logout");
}

void VamuSDKAndroid::Exit() {
    Sdk().CallStatic("Exit");
}

void VamuSDKAndroid::Pay(const std::string& jsonArgs, TextCallback onSuccess, TextCallback onError) {
    VamuSDKBase::Pay(jsonArgs, std::move(onSuccess), std::move(onError));
    Sdk().CallStatic("Pay", jsonArgs);
}

void VamuSDKAndroid::eventSend(const std::string& eventName, const std::optional<std::string>& jsonArgs) {
    // Absent arguments still fill the second position, with a monostate, so both branches call
    // Event with two arguments. An empty string counts as present and is sent as it is.
    if (jsonArgs)
        Sdk().CallStatic("Event", eventName, *jsonArgs);
    else
        Sdk().CallStatic("Event", eventName, std::monostate{});
}

void VamuSDKAndroid::RealNameVerify() {
    Sdk().CallStatic("RealNameVerify");
}

// Sends RoleInfo as it stands at this moment, so its fields must be filled in beforehand. The same
// JSON text is logged and sent.
void VamuSDKAndroid::SubmitRoleData() {
    const std::string json = RoleInfo.ToString();
    CLog::Log("[SubmitRoleData]:" + json);
    Sdk().CallStatic("SubmitRoleData", json);
}

void VamuSDKAndroid::AccountCenter() {
    Sdk().CallStatic("AccountCenter");
}

void VamuSDKAndroid::RewardVideoAd(const std::string& jsonArgs, Callback onSuccess, TextCallback onError) {
    VamuSDKBase::RewardVideoAd(jsonArgs, std::move(onSuccess), std::move(onError));
    Sdk().CallStatic("RewardVideoAd", jsonArgs);
}

void VamuSDKAndroid::Test1() {
    Sdk().CallStatic("Test1");
}
void VamuSDKAndroid::Test2() {
    Sdk().CallStatic("Test2");
}
void VamuSDKAndroid::Test3() {
    Sdk().CallStatic("Test3");
}

}  // namespace SDK::Vamu
