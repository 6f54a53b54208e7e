/*
 * Brings up the analytics SDK in stages and forwards game events to it. Creating the component
 * activates the SDK's settings object, and the first frame then either initialises the SDK or, on
 * iOS, asks for tracking permission first. The permission answer returns through one of four
 * listener methods, each of which initialises the SDK.
 */
#include "shell/sdk/GA.h"

#include "engine/app/Device.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "shell/app/CLog.h"
#include "shell/sdk/PartnerObject.h"

namespace analytics = engine::sdk::analytics;

namespace {

// Returns the first match in scene and root order, or null. The true argument includes inactive
// objects, without which the settings object, authored inactive, would not be found.
analytics::SettingsComponent* FindSdkSettings() {
    for (engine::Scene* scene : engine::Scenes::Loaded())
        for (engine::SceneObject* root : scene->GetRootObjects())
            if (auto* found = root->GetComponentInChildren<analytics::SettingsComponent>(true)) return found;
    return nullptr;
}

}  // namespace

void GA::Initilize() {
    Orn::detail::CreateInstance(_instance);
}

void GA::OnCreate() {
    // The SDK reads its settings object when it initialises; authored inactive so it does not run early.
    if (auto* settings = FindSdkSettings())
        settings->GetSceneObject().SetActive(true);
    else
        Orn::CLog::Error("[GA] the analytics SDK's settings object is missing from the loaded scenes");
}

void GA::OnFirstFrame() {
    // IsOpen is tested before Current is used; with no open device the SDK is initialised
    // directly, as on other platforms.
    if (engine::Device::IsOpen() && engine::Device::Current().GetPlatform() == engine::Platform::IOS)
        analytics::RequestTrackingAuthorization(*this);
    else
        analytics::Initialize();
}

// All four answers lead to the same call, so a refusal does not stop analytics from starting.
void GA::OnNotDetermined() {
    analytics::Initialize();
}
void GA::OnRestricted() {
    analytics::Initialize();
}
void GA::OnDenied() {
    analytics::Initialize();
}
void GA::OnAuthorized() {
    analytics::Initialize();
}

// Has no instance check, so the id can be handed over before the component is made.
void GA::SetCustomId(const std::string& userId) {
    analytics::SetCustomId(userId);
}

void GA::ProgressionEvent(int status, const std::string& progression01) {
    if (_instance) analytics::AddProgressionEvent(status, progression01);
}

void GA::ProgressionEvent(int status, const std::string& progression01, const std::string& progression02) {
    if (_instance) analytics::AddProgressionEvent(status, progression01, progression02);
}

void GA::DesignEvent(const std::string& eventName, float eventValue) {
    if (_instance) analytics::AddDesignEvent(eventName, eventValue);
}

// The severity is fixed here, so scripts supply the text alone.
void GA::ErrorEvent(const std::string& message) {
    if (_instance) analytics::AddErrorEvent(analytics::kSeverityError, message);
}

void GA::ResourceEvent(int flowType, const std::string& currency, float amount, const std::string& itemType,
                       const std::string& itemId) {
    if (_instance) analytics::AddResourceEvent(flowType, currency, amount, itemType, itemId);
}
