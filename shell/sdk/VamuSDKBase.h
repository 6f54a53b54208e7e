#pragma once
// The bridge from the hot-fix code to the publisher's SDK on the Java side. This base is the stub of
// builds without the SDK: every operation only logs (under CLog's switch) and stores the callbacks
// of the requests that have answers. VamuSDKAndroid forwards to the Java class as well.
//
// Answers arrive as messages to the scene object "__VamuSDK" (engine/sdk/Messages.h). The callbacks
// are static: one pending login, payment and rewarded video for the whole process; a new request
// replaces the previous callbacks, and they stay stored after they ran. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/sdk/Messages.h"
#include "engine/sdk/SdkEvents.h"
#include "shell/sdk/RoleInfoArgs.h"

namespace engine {
class SceneObject;
}

namespace SDK::Vamu {

class VamuSDKBase : public engine::Component, public engine::sdk::MessageReceiver {
public:
    using TextCallback = std::function<void(std::string)>;
    using Callback = std::function<void()>;

    static inline TextCallback onLoginSuccess;
    static inline TextCallback onLoginError;
    static inline TextCallback onPaySuccess;
    static inline TextCallback onPayError;
    static inline Callback onRewardVideoAdSuccess;
    static inline TextCallback onRewardVideoAdError;

    RoleInfoArgs RoleInfo;
    bool IsAdReady = true;

    // A new scene object "__VamuSDK" under `parent`, carrying a VamuSDKAndroid when
    // Settings::IsSDKLogin is set, else this stub. The hot-fix code calls it, never the shell.
    static VamuSDKBase* Create(engine::SceneObject& parent);

    virtual void Initilize();
    virtual void SetIsShowLog(bool isShow);
    virtual void Login(TextCallback onSuccess, TextCallback onError);
    virtual void Logout();
    virtual void Exit();
    virtual void Pay(const std::string& jsonArgs, TextCallback onSuccess, TextCallback onError);
    virtual void RealNameVerify();
    virtual void SubmitRoleData();
    virtual void AccountCenter();
    virtual void RewardVideoAd(const std::string& jsonArgs, Callback onSuccess, TextCallback onError);
    virtual void Test1();
    virtual void Test2();
    virtual void Test3();

    // Sends an event with its arguments as one JSON object, or an absent argument without a map.
    void Event(const std::string& eventName, const engine::sdk::EventArgs* args = nullptr);

    bool ReceiveMessage(std::string_view method, const std::optional<std::string>& arg) override;

protected:
    void OnCreate() override { onAwake(); }
    virtual void onAwake() {}
    virtual void eventSend(const std::string& eventName, const std::optional<std::string>& jsonArgs);
};

}  // namespace SDK::Vamu
