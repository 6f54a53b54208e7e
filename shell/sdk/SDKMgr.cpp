/*
 * Sets up the partner services on one shared scene object and routes log messages from the Java
 * side to the game's log.
 */
#include "shell/sdk/SDKMgr.h"

#include "engine/core/SceneObject.h"
#include "shell/app/CLog.h"
#include "shell/sdk/AttributionTracker.h"
#include "shell/sdk/EngineAnalytics.h"
#include "shell/sdk/GA.h"
#include "shell/sdk/RewardedAds.h"

void SDKMgr::Initilize() {
    if (_instance) return;
    // Must exist before the services below are initialised: they look it up by this name and would
    // otherwise create one of their own.
    auto* object = engine::SceneObject::Create("__SDKMgr");
    _instance = object->AddComponent<SDKMgr>();
    AttributionTracker::Initilize();
    GA::Initilize();
    RewardedAds::Initilize(false, true);
    EngineAnalytics::Initilize();
    engine::SceneObject::KeepAcrossScenes(object);
}

bool SDKMgr::ReceiveMessage(std::string_view method, const std::optional<std::string>& arg) {
    // A missing argument becomes an empty string, so the message is still logged. Unknown method
    // names answer false.
    const std::string msg = arg.value_or(std::string());
    if (method == "SDKToEngineLog")
        Orn::CLog::Log(msg);
    else if (method == "SDKToEngineLogWarning")
        Orn::CLog::Warning(msg);
    else if (method == "SDKToEngineLogError")
        Orn::CLog::Error(msg);
    else
        return false;
    return true;
}
