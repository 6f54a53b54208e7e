#pragma once
// The engine's analytics service for the hot-fix code; nothing is sent before Initilize.
#include <string>

#include "engine/core/Component.h"
#include "engine/sdk/SdkEvents.h"

class EngineAnalytics : public engine::Component {
public:
    static inline engine::Handle<EngineAnalytics> _instance;

    static void Initilize();
    static void CustomEvent(const std::string& customEventName, const engine::sdk::EventArgs& eventData);
    static void CustomEvent(const std::string& customEventName);
    static void SetUserId(const std::string& userId);
};
