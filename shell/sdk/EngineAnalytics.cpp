/*
 * Forwards events and the user id to the engine's analytics service, dropping each call made while
 * no component instance exists.
 */
#include "shell/sdk/EngineAnalytics.h"

#include "engine/sdk/Partners.h"
#include "shell/sdk/PartnerObject.h"

void EngineAnalytics::Initilize() {
    Orn::detail::CreateInstance(_instance);
}

void EngineAnalytics::CustomEvent(const std::string& customEventName,
                                  const engine::sdk::EventArgs& eventData) {
    // The arguments are passed by address; the overload without arguments passes null instead.
    if (_instance) engine::sdk::service::CustomEvent(customEventName, &eventData);
}

void EngineAnalytics::CustomEvent(const std::string& customEventName) {
    if (_instance) engine::sdk::service::CustomEvent(customEventName, nullptr);
}

void EngineAnalytics::SetUserId(const std::string& userId) {
    if (_instance) engine::sdk::service::SetUserId(userId);
}
