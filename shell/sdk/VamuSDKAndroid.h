#pragma once
// The publisher bridge of Android builds: the stub's logging and callbacks, then a static call on
// the Java class "com.OrnSDK.VamuSDK". Errors of the Java side (a missing class or method) reach the
// caller as engine::sdk::JavaException; nothing is caught here.
#include <optional>

#include "engine/sdk/JavaBridge.h"
#include "shell/sdk/VamuSDKBase.h"

namespace SDK::Vamu {

class VamuSDKAndroid : public VamuSDKBase {
public:
    static inline std::optional<engine::sdk::JavaObject> currentActivity;
    static inline std::optional<engine::sdk::JavaObject> vamuSDK;

    void Initilize() override;
    void SetIsShowLog(bool isShow) override;
    void Login(TextCallback onSuccess, TextCallback onError) override;
    void Logout() override;
    void Exit() override;
    void Pay(const std::string& jsonArgs, TextCallback onSuccess, TextCallback onError) override;
    void RealNameVerify() override;
    void SubmitRoleData() override;
    void AccountCenter() override;
    void RewardVideoAd(const std::string& jsonArgs, Callback onSuccess, TextCallback onError) override;
    void Test1() override;
    void Test2() override;
    void Test3() override;

protected:
    void onAwake() override;
    void eventSend(const std::string& eventName, const std::optional<std::string>& jsonArgs) override;

private:
    static const engine::sdk::JavaObject& Sdk();
};

}  // namespace SDK::Vamu
