/*
 * Drives the shell's partner services through their static entry points: creation on one shared
 * scene object, calls made too early, rewarded views and platform differences. The services are
 * static instances, so SetUp clears them together with the partner state before each test.
 * Initialisation, ad loading and views finish on later frames, which is why tests step frames
 * between a call and its check. Outcomes are read from the instances, the captured log and the
 * event file in the sandbox.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/sdk/Messages.h"
#include "engine/sdk/Partners.h"
#include "shell/app/CLog.h"
#include "shell/sdk/AttributionTracker.h"
#include "shell/sdk/EngineAnalytics.h"
#include "shell/sdk/GA.h"
#include "shell/sdk/RewardedAds.h"
#include "shell/sdk/SDKMgr.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
namespace ads = engine::sdk::ads;

class PartnerServicesTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::sdk::Messages::Clear();
        engine::sdk::ResetPartners();
        // An instance left over from another test would refer to that test's scene, and Initilize
        // would not create a new one in its place.
        SDKMgr::_instance = nullptr;
        GA::_instance = nullptr;
        RewardedAds::_instance = nullptr;
        EngineAnalytics::_instance = nullptr;
        AttributionTracker::_instance = nullptr;
        Orn::CLog::SetIsShowLog(true);
    }
    void TearDown() override {
        engine::sdk::Messages::Clear();
        EngineTest::TearDown();
    }
    // Gives the whole event file as one text to search in; a file that was never written reads as
    // empty.
    std::string Events() const {
        std::ifstream in(sandbox.Root() / engine::sdk::SdkEvents::FileName());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    engine::test::DeviceSandbox sandbox;
};

TEST_F(PartnerServicesTest, InitilizeCreatesEveryServiceOnTheSharedObjectOnce) {
    // Created inactive and before Initilize, so the later check that it is active can be traced to
    // the initialisation.
    auto* settingsObject = engine::SceneObject::Create("AnalyticsSettings");
    settingsObject->AddComponent<engine::sdk::analytics::SettingsComponent>();
    settingsObject->SetActive(false);

    SDKMgr::Initilize();
    engine::SceneObject* shared = engine::SceneObject::Find("__SDKMgr");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(GA::_instance.Get()->GetSceneObject().GetName(), "__SDKMgr");
    EXPECT_EQ(&RewardedAds::_instance->GetSceneObject(), shared);
    EXPECT_EQ(&EngineAnalytics::_instance->GetSceneObject(), shared);
    EXPECT_EQ(&AttributionTracker::_instance->GetSceneObject(), shared);
    EXPECT_TRUE(settingsObject->IsActiveSelf()) << "GA activates the analytics SDK's settings object";
    // Taken as the baseline: the repeated calls below, for the whole set and for single services,
    // must not add a component.
    const std::size_t components = shared->GetComponentCount();

    SDKMgr::Initilize();
    GA::Initilize();
    RewardedAds::Initilize(true, false);
    EXPECT_EQ(shared->GetComponentCount(), components);

    StepFrames(3);
    EXPECT_TRUE(engine::sdk::analytics::IsInitialized())
        << "Android initialises analytics on GA's first frame";
    EXPECT_TRUE(engine::sdk::attribution::IsStarted());
    EXPECT_NE(engine::SceneObject::Find(engine::sdk::attribution::kObjectName), nullptr);
    const std::string events = Events();
    // The tracking request belongs to iOS; the last test of the file expects it there.
    EXPECT_EQ(events.find("requestTrackingAuthorization"), std::string::npos);
    EXPECT_NE(events.find(R"("testMode":false)"), std::string::npos) << events;
    EXPECT_NE(events.find(R"("perPlacementLoad":true)"), std::string::npos);
    EXPECT_EQ(events.find(engine::sdk::attribution::kObjectName), std::string::npos);
}

TEST_F(PartnerServicesTest, ComponentsJoinAnExistingSharedObject) {
    // The shared object is found by its name, so a service started alone joins this one and does
    // not make a second.
    auto* existing = engine::SceneObject::Create("__SDKMgr");
    EngineAnalytics::Initilize();
    EXPECT_EQ(&EngineAnalytics::_instance->GetSceneObject(), existing);
}

TEST_F(PartnerServicesTest, AnalyticsCallsBeforeInitilizeAreDroppedExceptTheCustomId) {
    GA::ProgressionEvent(1, "World1");
    // The id is set before the service exists and still has to reach the event file, unlike the
    // calls around it.
    GA::SetCustomId("player-7");
    EngineAnalytics::CustomEvent("before");
    GA::Initilize();
    GA::ProgressionEvent(2, "World1", "Stage3");
    GA::ErrorEvent("bad");
    const std::string events = Events();
    // The later event also carries World1, followed by Stage3, so a search for the bare name would
    // find it. The closing quote and brace match just a record that ends with World1, as the
    // dropped one would.
    EXPECT_EQ(events.find("World1\"}"), std::string::npos) << "the first progression event must be dropped";
    EXPECT_NE(events.find("player-7"), std::string::npos);
    EXPECT_EQ(events.find("before"), std::string::npos);
    EXPECT_NE(events.find("Stage3"), std::string::npos);
    EXPECT_NE(events.find(R"("severity":4)"), std::string::npos);
}

TEST_F(PartnerServicesTest, ACompletedViewRunsOnlyTheLastCallbackOnceAndLoadsAgain) {
    LogCapture log;
    RewardedAds::Initilize(false, true);
    // Initialising and loading take a frame each, so no ad is ready straight after the call.
    EXPECT_FALSE(RewardedAds::IsReadyReward());
    StepFrames(2);  // initialised, then loaded
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Load Ad succeed: Rewarded_Android"));
    ASSERT_TRUE(RewardedAds::IsReadyReward());
    int first = 0, second = 0;
    // Shows the loaded ad. The second call replaces the stored callback, but its own show is
    // refused as NOT_READY because the ad is already in use. The view that completes is the first
    // one, and it runs the callback stored last: first stays 0, second becomes 1.
    RewardedAds::ShowReward([&] { ++first; });
    RewardedAds::ShowReward([&] { ++second; });  // before completion: only this one may run
    StepFrames(4);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Completion is logged at Error level, so counting errors in this flow would include
    // successful views.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "ShowCompleteRewarded_Android  COMPLETED"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Error showing Ad Unit Rewarded_Android: NOT_READY - "));
    EXPECT_TRUE(RewardedAds::IsReadyReward()) << "a completed view loads the next ad";
}

TEST_F(PartnerServicesTest, SkippedViewsAndOtherUnitsRunNoCallbackAndLoadNothing) {
    RewardedAds::Initilize(false, true);
    StepFrames(2);
    int runs = 0;
    RewardedAds::ShowReward([&] { ++runs; });
    // The handler is called directly, first with a completed view of another unit, then with a
    // skipped view of the right one. Neither may run the callback or use it up, since the real
    // view still has to run it once afterwards.
    RewardedAds::_instance->OnShowComplete("Interstitial_Android", ads::ShowCompletionState::COMPLETED);
    RewardedAds::_instance->OnShowComplete("Rewarded_Android", ads::ShowCompletionState::SKIPPED);
    EXPECT_EQ(runs, 0);
    StepFrames(3);  // the real show of ShowReward completes
    EXPECT_EQ(runs, 1);
}

TEST_F(PartnerServicesTest, UnsupportedAdsPlatformLogsOneErrorAndDoesNotInitialise) {
    ads::Behaviour unsupported;
    unsupported.supported = false;
    // Set before Initilize, which is where the platform support comes into play.
    ads::SetBehaviour(unsupported);
    LogCapture log;
    RewardedAds::Initilize(false, true);
    StepFrames(2);
    // The count covers the two frames as well, so the error must not be repeated from frame to
    // frame.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not supported"));
    EXPECT_FALSE(RewardedAds::IsReadyReward());
}

TEST_F(PartnerServicesTest, IosAsksForTrackingAuthorisationBeforeInitialising) {
    // The platform has to change before Initilize. On iOS the first frame goes to the tracking
    // request and analytics starts on the second; on Android it starts on the first.
    sandbox.GetDevice().GetProfile().platform = engine::Platform::IOS;
    GA::Initilize();
    StepFrames(1);
    EXPECT_FALSE(engine::sdk::analytics::IsInitialized());
    StepFrames(1);
    EXPECT_TRUE(engine::sdk::analytics::IsInitialized());
    EXPECT_NE(Events().find("requestTrackingAuthorization"), std::string::npos);
}

}  // namespace
