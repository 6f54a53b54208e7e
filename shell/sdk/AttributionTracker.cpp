/*
 * Creates one tracker component on the shared partner object, then configures and starts the
 * attribution SDK on that component's first frame.
 */
#include "shell/sdk/AttributionTracker.h"

#include "engine/core/SceneObject.h"
#include "engine/sdk/Partners.h"
#include "orn/BuildSettings.h"
#include "shell/sdk/PartnerObject.h"

namespace attribution = engine::sdk::attribution;

void AttributionTracker::Initilize() {
    Orn::detail::CreateInstance(_instance);
}

void AttributionTracker::OnFirstFrame() {
    attribution::Config config;
    config.appToken = orn_build::kAttributionAppToken;
    config.environment = attribution::Environment::Production;
    config.allowSuppressLogLevel = true;
    config.logLevel = attribution::LogLevel::Info;
    config.sendInBackground = true;
    // The SDK's own scene object, under the name the SDK defines, and its tracker component are in
    // place before Start runs.
    auto* sdkObject = engine::SceneObject::Create(std::string(attribution::kObjectName));
    sdkObject->AddComponent<attribution::TrackerComponent>();
    attribution::Start(config);
}
