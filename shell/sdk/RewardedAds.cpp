/*
 * Runs one rewarded placement through the ads SDK. Initilize creates the component and passes it
 * to the SDK as listener; when initialisation completes, the first ad is loaded. ShowReward stores
 * the callback and shows the ad, and a completed view runs the callback and loads the next ad. The
 * remaining listener methods only write to the log.
 */
#include "shell/sdk/RewardedAds.h"

#include "orn/BuildSettings.h"
#include "shell/app/CLog.h"
#include "shell/sdk/PartnerObject.h"

namespace ads = engine::sdk::ads;
using Orn::CLog;

const std::string RewardedAds::GameId = orn_build::kAdsGameId;

void RewardedAds::Initilize(bool testModel, bool enablePerPlacementMode) {
    // CreateInstance answers false when the instance is already set, so a second call leaves the
    // SDK alone and its two flags have no effect.
    if (!Orn::detail::CreateInstance(_instance)) return;
    if (ads::IsSupported())
        ads::Initialize(GameId, testModel, enablePerPlacementMode, _instance.Get());
    else
        CLog::Error("[RewardedAds] the ads SDK is not supported on this platform");
}

void RewardedAds::LoadReward() {
    if (_instance) ads::Load(RewardUnitId, _instance.Get());
}

void RewardedAds::ShowReward(std::function<void()> callback) {
    if (!_instance) return;
    // Stored before Show is called, so the callback is in place whenever completion is reported.
    _instance->onShowComplete = std::move(callback);
    ads::Show(RewardUnitId, _instance.Get());
}

bool RewardedAds::IsReadyReward() {
    // Without an instance this answers false and the SDK is not asked.
    return _instance && ads::IsReady(RewardUnitId);
}

void RewardedAds::OnInitializationComplete() {
    CLog::Log("Ads initialization complete.");
    LoadReward();
}

void RewardedAds::OnInitializationFailed(ads::InitializationError error, const std::string& message) {
    CLog::Error("Ads initialization failed: " + std::string(ads::Name(error)) + " - " + message);
}

void RewardedAds::OnAdLoaded(const std::string& unitId) {
    CLog::Log("Load Ad succeed: " + unitId);
}

void RewardedAds::OnAdFailedToLoad(const std::string& unitId, ads::LoadError error,
                                   const std::string& message) {
    CLog::Error("Error loading Ad Unit " + unitId + ": " + std::string(ads::Name(error)) + " - " + message);
}

void RewardedAds::OnShowFailure(const std::string& unitId, ads::ShowError error, const std::string& message) {
    CLog::Error("Error showing Ad Unit " + unitId + ": " + std::string(ads::Name(error)) + " - " + message);
}

void RewardedAds::OnShowStart(const std::string& unitId) {
    CLog::Log("Ad show start: " + unitId);
}

void RewardedAds::OnShowClick(const std::string& unitId) {
    CLog::Log("Ad show click: " + unitId);
}

void RewardedAds::OnShowComplete(const std::string& unitId, ads::ShowCompletionState state) {
    CLog::Error("ShowComplete" + unitId + "  " + std::string(ads::Name(state)));
    // Both conditions must hold: "Rewarded_Android" with COMPLETED goes on to the reward, while
    // the same unit in any other state returns here with no reward and no new load.
    if (unitId != RewardUnitId || state != ads::ShowCompletionState::COMPLETED) return;
    // An empty std::function throws when called, so a view started without a callback has to be
    // caught here.
    if (onShowComplete) onShowComplete();
    LoadReward();
}
