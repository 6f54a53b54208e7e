#pragma once
// The analytics SDK for the hot-fix code. Every operation but SetCustomId does nothing until
// Initilize has made the component. Main thread only.
#include <string>

#include "engine/core/Component.h"
#include "engine/sdk/Partners.h"

class GA : public engine::Component, public engine::sdk::analytics::TrackingListener {
public:
    static inline engine::Handle<GA> _instance;

    static void Initilize();
    static void SetCustomId(const std::string& userId);
    static void ProgressionEvent(int status, const std::string& progression01);
    static void ProgressionEvent(int status, const std::string& progression01,
                                 const std::string& progression02);
    static void DesignEvent(const std::string& eventName, float eventValue);
    static void ErrorEvent(const std::string& message);
    static void ResourceEvent(int flowType, const std::string& currency, float amount,
                              const std::string& itemType, const std::string& itemId);

    void OnNotDetermined() override;
    void OnRestricted() override;
    void OnDenied() override;
    void OnAuthorized() override;

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
};
