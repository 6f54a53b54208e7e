/*
 * Checks the publisher SDK bridge in both directions: calls going out are read from the record
 * kept by JavaBridge, and answers come back as named messages sent to the __VamuSDK object. The
 * IsSDKLogin setting chooses between the Android bridge and a stub that just logs, so it has to be
 * set before Create is called. Scripted answers wait for a frame step, which is why many
 * expectations sit between StepFrames calls. Callbacks, setting, backend and recorded calls are
 * static state shared by the tests, so the fixture resets them around each one. The last test
 * covers the separate path by which Java log lines reach the engine logger.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/sdk/JavaBridge.h"
#include "engine/sdk/LocalJava.h"
#include "engine/sdk/Messages.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/sdk/SDKMgr.h"
#include "shell/sdk/VamuSDKAndroid.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using namespace SDK::Vamu;
using engine::LogCapture;
using engine::LogLevel;
using engine::sdk::JavaBridge;
using engine::sdk::Messages;

class PublisherBridgeTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Messages::Clear();
        JavaBridge::SetBackend(nullptr);
        JavaBridge::ClearCalls();
        // The callback slots are static and keep their value after they ran, so a leftover lambda
        // would still refer to the locals of a finished test.
        VamuSDKBase::onLoginSuccess = nullptr;
        VamuSDKBase::onLoginError = nullptr;
        VamuSDKBase::onPaySuccess = nullptr;
        VamuSDKBase::onPayError = nullptr;
        VamuSDKBase::onRewardVideoAdSuccess = nullptr;
        VamuSDKBase::onRewardVideoAdError = nullptr;
        // MakeBridge overwrites this setting, so the old value is kept for TearDown to put back.
        savedSdkLogin = Orn::Settings::IsSDKLogin;
        Orn::CLog::SetIsShowLog(true);
    }
    void TearDown() override {
        Orn::Settings::IsSDKLogin = savedSdkLogin;
        Messages::Clear();
        JavaBridge::SetBackend(nullptr);
        EngineTest::TearDown();
    }
    // Picks the implementation through the setting: true gives VamuSDKAndroid, false the stub.
    // With true, a Java backend must already be installed, or creation ends in a
    // ClassNotFoundException. The parent is kept so that a test can check where the bridge was
    // placed in the scene.
    VamuSDKBase* MakeBridge(bool android) {
        Orn::Settings::IsSDKLogin = android;
        parent = engine::SceneObject::Create("Game");
        return VamuSDKBase::Create(*parent);
    }
    // Keeps just the static method calls, in the order they were made, so that expectations can be
    // written as a plain list of names.
    std::vector<std::string> JavaMethods() const {
        std::vector<std::string> out;
        for (const auto& c : JavaBridge::GetCalls())
            if (c.kind == engine::sdk::JavaCallKind::CallStatic) out.push_back(c.member);
        return out;
    }
    engine::SceneObject* parent = nullptr;
    bool savedSdkLogin = false;
};

TEST_F(PublisherBridgeTest, FreshRoleInfoSerialisesInMemberOrder) {
    // The whole text is compared, so member order, the quoted "0" of the string members and the
    // lack of spaces are all fixed here.
    EXPECT_EQ(RoleInfoArgs{}.ToString(),
              R"({"dataType":0,"serverID":0,"serverName":"0","roleID":"0","roleName":"0","roleLevel":0,)"
              R"("moneyNum":0,"roleCreateTime":0,"roleLevelUpTime":0,"vip":0})");
}

TEST_F(PublisherBridgeTest, CreateMakesTheStubUnderTheParentWhenTheSdkIsOff) {
    LogCapture log;
    VamuSDKBase* sdk = MakeBridge(false);
    EXPECT_EQ(dynamic_cast<VamuSDKAndroid*>(sdk), nullptr);
    EXPECT_EQ(sdk->GetSceneObject().GetName(), "__VamuSDK");
    EXPECT_EQ(sdk->GetNode().GetParent(), &parent->GetNode());
    std::string got;
    sdk->Login([&](std::string t) { got = t; }, nullptr);
    sdk->Pay("{}", nullptr, nullptr);
    sdk->Test2();
    EXPECT_TRUE(JavaBridge::GetCalls().empty()) << "the stub never touches Java";
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[VamuSDKBase] Login"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[VamuSDKBase] Pay, {}"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[VamuSDKBase] Test2"));
    // A few frames pass so that a delayed answer, if one had been queued, would have had time to
    // arrive.
    StepFrames(3);
    EXPECT_EQ(got, "") << "nothing ever answers the stub";
}

TEST_F(PublisherBridgeTest, AndroidBridgeForwardsToTheJavaClassAndTheScriptedAnswersReachTheCallbacks) {
    // One rule answers each matching call, so two Login calls get two answers. RewardVideoAd has
    // two rules, so its single call first gets the ad-ready answer and a frame later the reward.
    engine::sdk::UseLocalJava(engine::sdk::AnswerScript::Parse(R"({"answers": [
        {"on": "Initilize", "reply": "onInitSuccessCallback"},
        {"on": "Login", "reply": "loginSuccessCallback", "arg": "{\"uid\":\"7\"}", "afterFrames": 2},
        {"on": "Pay", "reply": "payErrorCallback", "arg": "cancelled"},
        {"on": "RewardVideoAd", "reply": "onRequestADSuccessCallback", "afterFrames": 1},
        {"on": "RewardVideoAd", "reply": "onRewardVideoAdSuccessCallback", "afterFrames": 2}]})"));
    LogCapture log;
    VamuSDKBase* sdk = MakeBridge(true);
    ASSERT_NE(dynamic_cast<VamuSDKAndroid*>(sdk), nullptr);
    EXPECT_TRUE(sdk->IsAdReady) << "a new bridge starts with an ad ready";

    std::vector<std::string> seen;
    sdk->Initilize();
    sdk->Login([&](std::string t) { seen.push_back("first " + t); }, nullptr);
    // A second request replaces the callbacks: the answer goes to the second caller only.
    sdk->Login([&](std::string t) { seen.push_back("login " + t); }, nullptr);
    sdk->Pay("{\"sku\":1}", nullptr, [&](std::string t) { seen.push_back("payError " + t); });
    sdk->RewardVideoAd(
        "{}", [&] { seen.push_back("reward"); }, nullptr);
    // Requesting an ad uses up the ready flag; it is set again when onRequestADSuccessCallback
    // arrives one frame later.
    EXPECT_FALSE(sdk->IsAdReady);
    StepFrames(1);
    EXPECT_TRUE(sdk->IsAdReady);
    EXPECT_EQ(sdk->RoleInfo.dataType, 7) << "the init answer submits the role data as DEVICE_ACTIVE";
    StepFrames(1);
    // The pay answer has no delay and comes in the first step. Both login answers and the reward
    // are due in the second step and run in request order. The second login callback had replaced
    // the first before either answer came, so its line appears twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"payError cancelled", "login {\"uid\":\"7\"}",
                                              "login {\"uid\":\"7\"}", "reward"}));
    EXPECT_EQ(sdk->RoleInfo.dataType, 8) << "login submits as PID_EVENT before its callback";
    const auto methods = JavaMethods();
    // The three submissions are one for the init answer and one for each login answer. They follow
    // RewardVideoAd because no answer is handled inside the call that caused it, not even one
    // without a delay.
    EXPECT_EQ(methods, (std::vector<std::string>{"Initilize", "Login", "Login", "Pay", "RewardVideoAd",
                                                 "SubmitRoleData", "SubmitRoleData", "SubmitRoleData"}));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[SubmitRoleData]:{\"dataType\":8"));
    // Stored callbacks are not cleared after they ran.
    EXPECT_TRUE(static_cast<bool>(VamuSDKBase::onLoginSuccess));
}

TEST_F(PublisherBridgeTest, MessagesSubmitWithTheirTypeAndCallNothingElse) {
    engine::sdk::UseLocalJava();
    VamuSDKBase* sdk = MakeBridge(true);
    bool called = false;
    // Stored directly, without a Login call, to show that neither message below runs the login
    // callback.
    VamuSDKBase::onLoginSuccess = [&](std::string) { called = true; };
    const struct {
        const char* method;
        int type;
    } cases[] = {{"onInitSuccessCallback", 7}, {"onBindAccountSuccessCallback", 9}};
    for (const auto& c : cases) {
        // Cleared for each case so that the expected list holds only what this one message caused.
        JavaBridge::ClearCalls();
        EXPECT_EQ(Messages::Send("__VamuSDK", c.method), 1);
        EXPECT_EQ(sdk->RoleInfo.dataType, c.type);
        EXPECT_EQ(JavaMethods(), std::vector<std::string>{"SubmitRoleData"});
    }
    EXPECT_FALSE(called);
    // Answers without a stored callback are ignored.
    EXPECT_EQ(Messages::Send("__VamuSDK", "payErrorCallback", "x"), 1);
}

TEST_F(PublisherBridgeTest, EventSendsItsArgumentsAsJsonOrAnAbsentArgument) {
    engine::sdk::UseLocalJava();
    LogCapture log;
    VamuSDKBase* sdk = MakeBridge(true);
    // The value types are spelled out so that the number is written bare and the name in quotes.
    engine::sdk::EventArgs args{{"level", std::int64_t{3}}, {"name", std::string("boss")}};
    sdk->Event("clear", &args);
    sdk->Event("start");
    std::vector<engine::sdk::JavaCall> events;
    for (const auto& c : JavaBridge::GetCalls())
        if (c.member == "Event") events.push_back(c);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<std::string>(events[0].args[1]), R"({"level":3,"name":"boss"})");
    // The second argument is still passed when the caller gives none, but it holds monostate
    // instead of an empty JSON object.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(events[1].args[1]));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[VamuSDKBase] Event, start, null"));
}

TEST_F(PublisherBridgeTest, JavaErrorsReachTheCaller) {
    // No Java side knows the SDK class: creating the Android bridge raises the Java error.
    engine::LogCapture log;
    Orn::Settings::IsSDKLogin = true;
    auto* o = engine::SceneObject::Create("Game");
    // Nothing is caught here: the Java error shows up as an Exception log entry and does not
    // unwind through Create into the test.
    VamuSDKBase::Create(*o);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "ClassNotFoundException"));
}

TEST_F(PublisherBridgeTest, SdkMgrPassesJavaLogLinesToTheLogger) {
    // Dropping the static instance makes Initilize start afresh instead of meeting one left by an
    // earlier test.
    SDKMgr::_instance = nullptr;
    SDKMgr::Initilize();
    // Capture starts after Initilize, because search texts of a single letter would match almost
    // any line logged during start-up.
    LogCapture log;
    Messages::Send("__SDKMgr", "SDKToEngineLog", "a");
    Messages::Send("__SDKMgr", "SDKToEngineLogWarning", "b");
    Messages::Send("__SDKMgr", "SDKToEngineLogError", "c");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "a"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "b"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "c"));
}

}  // namespace
