// The partner services from Lua: an event's argument table reaches the publisher's Java side and the
// engine analytics service as one JSON object with its values' own types, and a table that cannot be
// an argument map is refused naming the argument and the key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/script/Domain.h"
#include "engine/sdk/JavaBridge.h"
#include "engine/sdk/LocalJava.h"
#include "engine/sdk/Messages.h"
#include "engine/sdk/Partners.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/sdk/EngineAnalytics.h"
#include "shell/sdk/SDKMgr.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/engine/LuaRaises.h"

namespace {

using engine::sdk::JavaBridge;

// Watches an event at both of its ends: JavaEvents reads the calls that JavaBridge kept, and
// RecordedEvents reads the event file in the sandbox.
class PartnerSurfaceTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::sdk::Messages::Clear();
        engine::sdk::ResetPartners();
        // The backend is dropped and the call list emptied before the local Java side is
        // installed, so a test sees just its own calls.
        JavaBridge::SetBackend(nullptr);
        JavaBridge::ClearCalls();
        engine::sdk::UseLocalJava();
        // These instances are static. One left by an earlier test would belong to that test's
        // scene, so they are cleared before anything creates them anew.
        SDKMgr::_instance = nullptr;
        EngineAnalytics::_instance = nullptr;
        // The setting is static too; TearDown puts the old value back for the tests that follow.
        savedSdkLogin = Orn::Settings::IsSDKLogin;
        Orn::Settings::IsSDKLogin = true;
        Orn::CLog::SetIsShowLog(true);
        AppILRRegister().InitInterpreter(domain);
        OrnApp::BindApplication(domain);
        domain.RunText(engine::test::kLuaRaises, "=Test");
    }
    void TearDown() override {
        Orn::Settings::IsSDKLogin = savedSdkLogin;
        engine::sdk::Messages::Clear();
        JavaBridge::SetBackend(nullptr);
        EngineTest::TearDown();
    }
    // FAIL returns from this helper only, so the calling test goes on to its own checks after a
    // Lua error.
    void Run(const std::string& lua) {
        try {
            domain.RunText(lua, "=partners");
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    // The JSON argument of each Java "Event" call, "null" for an absent one.
    std::vector<std::string> JavaEvents() const {
        std::vector<std::string> out;
        for (const auto& c : JavaBridge::GetCalls()) {
            if (c.member != "Event") continue;
            // get_if gives a null pointer when the argument holds something other than a string,
            // which is how a call without a table is told apart. at() throws if a call carries
            // fewer than two arguments.
            const auto* text = std::get_if<std::string>(&c.args.at(1));
            out.push_back(text ? *text : "null");
        }
        return out;
    }
    std::vector<nlohmann::json> RecordedEvents() const {
        std::ifstream in(sandbox.Root() / engine::sdk::SdkEvents::FileName());
        std::vector<nlohmann::json> out;
        // The file holds one JSON object per line. If it does not exist, the first getline fails
        // and the result is empty; a malformed line throws.
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Declared before the domain, so the sandbox is still there while the domain is destroyed.
    engine::test::DeviceSandbox sandbox;
    engine::script::Domain domain;
    bool savedSdkLogin = false;
};

TEST_F(PartnerSurfaceTest, AnEventTableReachesTheJavaSideAsTypedJson) {
    Run(R"(
        sdk = SDK.Vamu.VamuSDKBase.Create(engine.SceneObject.Create("Game"))
        sdk:Event("clear", {level = 3, name = "boss", perfect = true, time = 12.5})
        sdk:Event("start")
        sdk:Event("empty", {})
    )");
    const std::vector<std::string> events = JavaEvents();
    ASSERT_EQ(events.size(), 3u);
    // Keys in text order (the map's), integers stay integers, a float stays a float.
    EXPECT_EQ(events[0], R"({"level":3,"name":"boss","perfect":true,"time":12.5})");
    // A missing table and an empty one must stay distinct: the first sends no JSON at all, the
    // second an empty object.
    EXPECT_EQ(events[1], "null");
    EXPECT_EQ(events[2], "{}");
}

TEST_F(PartnerSurfaceTest, AnalyticsCustomEventsRecordTheirDataTable) {
    // CustomEvent drops its event while the service does not exist, so the services are created
    // before the script runs.
    SDKMgr::Initilize();
    Run(R"(
        EngineAnalytics.CustomEvent("shop", {item = "sword", price = 3, discount = 0.25})
        EngineAnalytics.CustomEvent("opened")
    )");
    // Creating the services writes records to the same file, so the custom events are picked out
    // by their "event" value.
    std::vector<nlohmann::json> custom;
    for (const auto& e : RecordedEvents())
        if (e.value("event", "") == "customEvent") custom.push_back(e);
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0]["name"], "shop");
    EXPECT_EQ(custom[0]["data"], nlohmann::json::parse(R"({"item":"sword","price":3,"discount":0.25})"));
    // The JSON library treats 3 and 3.0 as equal, so the comparison above would not notice an
    // integer that had turned into a float.
    EXPECT_TRUE(custom[0]["data"]["price"].is_number_integer());
    // An event without a table leaves the key out altogether; it does not store a null.
    EXPECT_FALSE(custom[1].contains("data"));
}

TEST_F(PartnerSurfaceTest, ATableThatIsNoArgumentMapIsRefusedNamingTheKey) {
    // Event is called with a colon and Lua does not count self in such messages, so "x" is
    // argument 1 and the table argument 2. CustomEvent is called with a dot and arrives at the
    // same number. The cases cover number keys, a bound value, a nested table and a string in
    // place of the table.
    Run(R"(
        sdk = SDK.Vamu.VamuSDKBase.Create(engine.SceneObject.Create("Game"))
        Test.Raises(function() sdk:Event("x", {1, 2}) end, "bad argument #2 to 'Event'",
                    "keys must be strings", "number key")
        Test.Raises(function() sdk:Event("x", {at = Vector3(1, 2, 3)}) end, "bad argument #2 to 'Event'",
                    "value of key 'at'")
        Test.Raises(function() sdk:Event("x", {nested = {a = 1}}) end, "value of key 'nested'", "table")
        Test.Raises(function() EngineAnalytics.CustomEvent("x", "level=3") end, "bad argument #2")
    )");
    // The table has to be checked in full before the call goes out, so a refusal leaves no partial
    // event behind.
    EXPECT_TRUE(JavaEvents().empty()) << "a refused table must send nothing";
}

}  // namespace
