#pragma once
// Owner of the partner services' scene object "__SDKMgr": creates the analytics, ads and
// attribution components at start and takes the Java side's log lines. Main thread only.
#include "engine/core/Component.h"
#include "engine/sdk/Messages.h"
#include "shell/sdk/VamuSDKBase.h"

class SDKMgr : public engine::Component, public engine::sdk::MessageReceiver {
public:
    static inline engine::Handle<SDKMgr> _instance;
    // The publisher bridge, assigned by the hot-fix code; the shell never sets or reads it.
    static inline engine::Handle<SDK::Vamu::VamuSDKBase> Vamu;

    // Once per process (later calls return at once): "__SDKMgr" with this component, then
    // AttributionTracker, GA, RewardedAds (test mode off, per-placement loading on), EngineAnalytics.
    static void Initilize();

    // "SDKToEngineLog", "SDKToEngineLogWarning", "SDKToEngineLogError" from the Java side.
    bool ReceiveMessage(std::string_view method, const std::optional<std::string>& arg) override;
};
