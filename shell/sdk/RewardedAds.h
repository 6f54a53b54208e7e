#pragma once
// Rewarded video of the ads SDK for the hot-fix code: one placement, loaded once after the SDK
// initialised and again after each completed view. Main thread only.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/sdk/Partners.h"

class RewardedAds : public engine::Component,
                    public engine::sdk::ads::InitializationListener,
                    public engine::sdk::ads::LoadListener,
                    public engine::sdk::ads::ShowListener {
public:
    static inline engine::Handle<RewardedAds> _instance;
    // The game's identifier at the ads SDK, from the build settings.
    static const std::string GameId;
    static constexpr std::string_view RewardUnitId = "Rewarded_Android";

    static void Initilize(bool testModel, bool enablePerPlacementMode);
    static void LoadReward();
    // Keeps `callback` (replacing an earlier one) for the next completed view.
    static void ShowReward(std::function<void()> callback);
    static bool IsReadyReward();

    void OnInitializationComplete() override;
    void OnInitializationFailed(engine::sdk::ads::InitializationError error,
                                const std::string& message) override;
    void OnAdLoaded(const std::string& unitId) override;
    void OnAdFailedToLoad(const std::string& unitId, engine::sdk::ads::LoadError error,
                          const std::string& message) override;
    void OnShowFailure(const std::string& unitId, engine::sdk::ads::ShowError error,
                       const std::string& message) override;
    void OnShowStart(const std::string& unitId) override;
    void OnShowClick(const std::string& unitId) override;
    void OnShowComplete(const std::string& unitId, engine::sdk::ads::ShowCompletionState state) override;

private:
    std::function<void()> onShowComplete;
};
