/*
 * Tests the traffic between native code and an SDK side simulated in the process: messages to
 * scene objects by name, calls to Java classes, scripted answers to those calls, and an ads
 * service. Answers arrive as StepFrames runs the frame loop, so a test makes its calls, steps
 * frames and then looks at what a listener recorded. Messages, JavaBridge and the partners keep
 * state outside any single test, so the fixture resets it before each one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/sdk/JavaBridge.h"
#include "engine/sdk/LocalJava.h"
#include "engine/sdk/Messages.h"
#include "engine/sdk/Partners.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using namespace engine::sdk;

class Recorder : public engine::Component, public MessageReceiver {
public:
    // The return value tells the sender whether the method was handled: Hello is, and other names
    // give false. Boom throws so that a test can watch a failing receiver.
    bool ReceiveMessage(std::string_view method, const std::optional<std::string>& arg) override {
        if (method == "Boom") throw std::runtime_error("receiver failed");
        if (method != "Hello") return false;
        // The marker keeps a message without argument apart from one with an empty string.
        got.push_back(arg.value_or("<none>"));
        return true;
    }
    std::vector<std::string> got;
};

class SdkBridgeTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Messages::Clear();
        JavaBridge::SetBackend(nullptr);
        // A later test counts the recorded calls and indexes them from the start, so leftovers
        // would shift them.
        JavaBridge::ClearCalls();
        ResetPartners();
    }
    void TearDown() override {
        Messages::Clear();
        JavaBridge::SetBackend(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(SdkBridgeTest, PostedMessagesArriveInOrderAfterTheirFramesAndAThrowingReceiverDoesNotStopTheRest) {
    auto* r = engine::SceneObject::Create("__Target")->AddComponent<Recorder>();
    // Posted first but with a delay of 3 frames, so it arrives on the third step; the other three
    // are due on the first, in the order they were posted.
    Messages::Post("__Target", "Hello", "late", 3);
    Messages::Post("__Target", "Boom");
    Messages::Post("__Target", "Hello", "first");
    Messages::Post("__Target", "Hello");
    EXPECT_TRUE(r->got.empty()) << "nothing is delivered before the frame loop runs";
    engine::LogCapture log;
    StepFrames(1);
    EXPECT_EQ(r->got, (std::vector<std::string>{"first", "<none>"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "receiver failed"));
    StepFrames(1);
    EXPECT_EQ(r->got.size(), 2u);
    StepFrames(1);
    EXPECT_EQ(r->got.back(), "late");
    EXPECT_EQ(Messages::PendingCount(), 0u);
}

TEST_F(SdkBridgeTest, MessagesWithoutReceiverWarn) {
    engine::SceneObject::Create("__Target")->AddComponent<Recorder>();
    engine::LogCapture log;
    EXPECT_EQ(Messages::Send("__Nobody", "Hello"), 0);
    EXPECT_EQ(Messages::Send("__Target", "Unknown"), 0);
    // Send delivers at once and returns how many receivers handled the message, here 1; the two
    // sends that returned 0 account for the two warnings.
    EXPECT_EQ(Messages::Send("__Target", "Hello", "x"), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
}

TEST_F(SdkBridgeTest, JavaCallsAreRecordedLoggedAndRefusedForUnknownClassesAndMethods) {
    engine::LogCapture log;
    EXPECT_THROW(JavaObject("com.OrnSDK.VamuSDK"), JavaException) << "no Java side without a backend";
    UseLocalJava();
    JavaObject sdk("com.OrnSDK.VamuSDK");
    sdk.CallStatic("Pay", std::string("{\"id\":1}"));
    EXPECT_THROW(sdk.CallStatic("Refund"), JavaException);
    EXPECT_THROW(JavaObject("com.example.Missing"), JavaException);
    const auto& calls = JavaBridge::GetCalls();
    // Refused calls are recorded as well: the construction without a backend, the one that worked,
    // Pay, Refund and the missing class make five, which puts Pay at index 2.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(Describe(calls[2]), "Java com.OrnSDK.VamuSDK.Pay(\"{\"id\":1}\")");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Java new com.OrnSDK.VamuSDK()"));
}

TEST_F(SdkBridgeTest, AnswerScriptRepliesToEveryMatchingCall) {
    auto* r = engine::SceneObject::Create("__Target")->AddComponent<Recorder>();
    // The reply to Login waits two frames, and both calls get one. The Pay entry has no matching
    // call and must add nothing.
    UseLocalJava(AnswerScript::Parse(R"({"answers": [
        {"on": "Login", "reply": "Hello", "arg": "ok", "target": "__Target", "afterFrames": 2},
        {"on": "Pay", "reply": "Hello", "target": "__Target"}]})"));
    JavaObject sdk("com.OrnSDK.VamuSDK");
    sdk.CallStatic("Login");
    sdk.CallStatic("Login");
    StepFrames(1);
    EXPECT_TRUE(r->got.empty());
    StepFrames(1);
    EXPECT_EQ(r->got, (std::vector<std::string>{"ok", "ok"}));
}

TEST_F(SdkBridgeTest, AnswerScriptRejectsMalformedScriptsNamingThePlace) {
    const struct {
        const char* json;
        const char* fragment;
    } cases[] = {
        {"[]", "expected"},
        {R"({"answers": [{"on": "Login"}]})", "answers[0]"},
        {R"({"answers": [{"on": "Login", "reply": "x", "afterFrames": -1}]})", "afterFrames"},
        {R"({"answers": [{"on": 3, "reply": "x"}]})", "on"},
        {R"({"ads": {"show": "MAYBE"}})", "ads.show"},
        {"{", "script.json"},
    };
    for (const auto& c : cases) {
        try {
            // The second argument is the name that each message must carry in addition to the
            // place of the mistake.
            AnswerScript::Parse(c.json, "script.json");
            // Records the failure without leaving the function, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("script.json"), std::string::npos) << e.what();
        }
    }
}

class AdsListener : public engine::Component,
                    public ads::InitializationListener,
                    public ads::LoadListener,
                    public ads::ShowListener {
public:
    void OnInitializationComplete() override { events.push_back("init"); }
    void OnInitializationFailed(ads::InitializationError e, const std::string&) override {
        events.push_back(std::string("initFailed ") + std::string(ads::Name(e)));
    }
    void OnAdLoaded(const std::string& u) override { events.push_back("loaded " + u); }
    void OnAdFailedToLoad(const std::string& u, ads::LoadError e, const std::string&) override {
        events.push_back("loadFailed " + u + " " + std::string(ads::Name(e)));
    }
    void OnShowFailure(const std::string& u, ads::ShowError e, const std::string&) override {
        events.push_back("showFailed " + u + " " + std::string(ads::Name(e)));
    }
    void OnShowStart(const std::string& u) override { events.push_back("start " + u); }
    void OnShowClick(const std::string& u) override { events.push_back("click " + u); }
    void OnShowComplete(const std::string& u, ads::ShowCompletionState s) override {
        events.push_back("complete " + u + " " + std::string(ads::Name(s)));
    }
    std::vector<std::string> events;
};

TEST_F(SdkBridgeTest, LocalAdsSdkAnswersInTheFrameLoopAndRecordsEvents) {
    engine::test::DeviceSandbox sandbox;
    auto* l = engine::SceneObject::Create("ads")->AddComponent<AdsListener>();
    // This Show comes before Initialize and Load, so it is answered with NOT_READY, the first of
    // the events expected below.
    ads::Show("u", l);
    ads::Initialize("1234567", false, true, l);
    ads::Load("u", l);
    // Readiness is visible right after Load, with no frame run in between, and the next Show uses
    // it up.
    EXPECT_TRUE(ads::IsReady("u"));
    ads::Show("u", l);
    EXPECT_FALSE(ads::IsReady("u")) << "a shown unit must load again";
    StepFrames(2);
    EXPECT_EQ(l->events, (std::vector<std::string>{"showFailed u NOT_READY", "init", "loaded u", "start u",
                                                   "complete u COMPLETED"}));
    // The event log is written under the sandbox's root, so it has to be read while the sandbox
    // still exists.
    std::ifstream in(sandbox.Root() / SdkEvents::FileName());
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_NE(lines.str().find(R"("event":"showComplete")"), std::string::npos) << lines.str();
    EXPECT_NE(lines.str().find(R"("gameId":"1234567")"), std::string::npos) << lines.str();
}

TEST_F(SdkBridgeTest, AnswersToDestroyedListenersAreDropped) {
    auto* o = engine::SceneObject::Create("ads");
    auto* l = o->AddComponent<AdsListener>();
    ads::Initialize("1234567", false, true, l);
    // The answer to Initialize is still waiting when the listener is freed; delivery has to notice
    // this and drop it, leaving the queue empty.
    engine::SceneObject::DestroyImmediate(o);
    StepFrames(2);  // must not touch the freed listener (the sanitizer build would report it)
    EXPECT_EQ(Messages::PendingCount(), 0u);
}

}  // namespace
