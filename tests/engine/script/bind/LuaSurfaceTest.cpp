// Runs the Lua scripts of lua/ against the engine's bound classes, each in a fresh domain on a
// screen-space canvas with an event system and a simulated device. The scripts use the classes as
// hot-fix code does and check results and error messages themselves through the Test table:
//   Test.Step(n)                 n frames on the manual clock
//   Test.Down(id, x, y) / Test.Up(id) / Test.Tap(x, y)   fingers, in screen pixels
//   Test.Box(name, x, y, w, h)   a rect node centred at a screen point, with a raycast image
//   Test.Canvas()                the canvas's scene object
//   Test.Raises(f, text...)      f must raise an error containing every text
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/Vectors.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/LuaRaises.h"
#include "tests/support/input/PointerFixture.h"

namespace {

engine::DeviceProfile Profile() {
    engine::DeviceProfile p;
    p.cutouts.push_back({400.0f, 1840.0f, 280.0f, 80.0f});  // a notch at the top edge
    return p;
}

class LuaSurfaceTest : public engine::test::PointerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        engine::script::BindVectors(domain);
        engine::script::BindEngineClasses(domain);
        domain.Function("Test.Step", [this](int n) { StepFrames(n); });
        domain.Function("Test.Down", [this](int id, float x, float y) { Down(id, {x, y}); });
        domain.Function("Test.Up", [this](int id) { Up(id); });
        domain.Function("Test.Tap", [this](float x, float y) { Tap(0, {x, y}); });
        domain.Function("Test.Box", [this](std::string name, float x, float y, float w, float h) {
            return &AddBox(name, {x, y}, {w, h});
        });
        domain.Function("Test.Canvas", [this] { return &canvas->GetSceneObject(); });
        domain.RunText(engine::test::kLuaRaises, "=Test");
    }
    void TearDown() override {
        engine::tween::Tweens::KillAll();
        PointerTest::TearDown();
    }

    engine::test::DeviceSandbox device{Profile()};
    engine::script::Domain domain;
    engine::LogCapture log;
};

TEST_P(LuaSurfaceTest, ScriptPasses) {
    const std::string file = std::string(ORN_LUA_TESTS) + "/" + GetParam();
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    try {
        domain.RunText(text.str(), std::string("@") + GetParam());
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, LuaSurfaceTest,
                         ::testing::Values("core.lua", "ui.lua", "tween.lua", "physics.lua", "render.lua"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// A listener list of the engine (a button's clicks) calling a Lua function with an argument the
// domain has not bound: the click is logged as an exception and the other listeners still run.
struct NotBound {};

class LuaListenerTest : public engine::test::PointerTest {};

TEST_F(LuaListenerTest, AnUnpushableArgumentIsALoggedExceptionAndTheOtherListenersRun) {
    engine::script::Domain domain;
    engine::script::BindVectors(domain);
    engine::script::BindEngineClasses(domain);
    NotBound value;
    engine::ui::Button* button = nullptr;
    domain.Function("Test.OnClickWithUnbound",
                    [&](engine::ui::Button* target, std::function<void(NotBound*)> f) {
                        button = target;
                        button->AddClickListener([f, &value] { f(&value); });
                    });
    engine::LogCapture log;
    domain.RunText(R"(
        local box = engine.SceneObject.Create("Fire")
        local button = box:AddComponent(engine.ui.Button)
        clicks = 0
        Test.OnClickWithUnbound(button, function() clicks = clicks + 100 end)
        button.onClick:AddListener(function() clicks = clicks + 1 end)
    )");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "is not bound in this domain"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "NotBound"));
    domain.RunText("assert(clicks == 1, clicks)");
}

}  // namespace
