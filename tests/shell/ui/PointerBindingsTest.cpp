/*
 * Checks that Lua functions can serve as callbacks of the native pointer components. Each test
 * binds the vector, engine and pointer classes into a fresh script domain, hands it scene objects
 * and a native reporting function, and runs Lua code that attaches the handlers. Simulated touches
 * then pass through the component into Lua and come back through the reporting function into
 * locals that the test compares. The log capture shows whether an exception was logged on the way.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/script/ClassBinder.h"
#include "engine/script/Domain.h"
#include "engine/script/Vectors.h"
#include "engine/script/bind/EngineBindings.h"
#include "shell/script/Delegates.h"
#include "shell/script/bindings/PointerBindings.h"
#include "shell/ui/EventListener.h"
#include "shell/ui/JoystickComponent.h"
#include "shell/ui/PressTriggers.h"
#include "tests/support/input/PointerFixture.h"

namespace {

class PointerBindingsTest : public engine::test::PointerTest {};

TEST_F(PointerBindingsTest, HotFixFunctionsBecomePointerCallbacks) {
    engine::script::Domain domain;
    engine::script::BindVectors(domain);
    engine::script::BindEngineClasses(domain);
    Orn::BindPointerComponents(domain);
    engine::SceneObject& button = AddBox("Button", {540, 960}, {200, 200}).GetSceneObject();
    domain.Set("button", &button);
    int clickedBy = -1;
    glm::vec2 at{0.0f};
    domain.Function("report", [&](int id, float x, float y) {
        clickedBy = id;
        at = {x, y};
    });
    domain.RunText(R"(
        local listener = EventListener.Get(button)
        listener.onClick = function(e) report(e.pointerId, e.position.x, e.position.y) end
    )");
    engine::LogCapture log;
    Tap(2, {530, 950});
    EXPECT_EQ(clickedBy, 2);
    EXPECT_EQ(at, glm::vec2(530, 950));

    // Through the named convertors, as compiled code converts a function it holds.
    auto& delegates = Orn::DelegateManager::Of(domain);
    // Adding 10 sets this handler apart from the click handler: finger 0 reports 10 here, while
    // the earlier tap left 2.
    domain.RunText("function __onDown(e) report(e.pointerId + 10, 0, 0) end");
    lua_getglobal(domain.State(), "__onDown");
    // The reference is taken from the top of the stack, index -1, so the pop that rebalances the
    // stack has to come after it.
    engine::script::Ref fn(domain.State(), -1);
    lua_pop(domain.State(), 1);
    EventListener::Get(button)->onDown =
        delegates.Convert<EventListener::PointerDataDelegate>("EventListener.PointerDataDelegate", fn);
    Down(0, {540, 960});
    // Checked while the finger is still down, because the Lua onClick set earlier is still
    // attached and would report 0 on release.
    EXPECT_EQ(clickedBy, 10);
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
    Up(0);
}

// The press triggers as the hot-fix code uses them, driven by real touches.
TEST_F(PointerBindingsTest, HotFixListenersHearLongPressesClicksAndSwipes) {
    engine::script::Domain domain;
    engine::script::BindVectors(domain);
    engine::script::BindEngineClasses(domain);
    Orn::BindPointerComponents(domain);
    engine::SceneObject& press = AddBox("Press", {300, 960}, {200, 200}).GetSceneObject();
    press.AddComponent<LongPressOrClickEventTrigger>();
    engine::SceneObject& swipe = AddBox("Swipe", {800, 960}, {200, 200}).GetSceneObject();
    swipe.AddComponent<DragDirEventTrigger>();
    domain.Set("press", &press);
    domain.Set("swipe", &swipe);
    std::vector<std::string> heard;
    domain.Function("hear", [&](std::string what) { heard.push_back(std::move(what)); });
    domain.RunText(R"(
        local t = LongPressOrClickEventTrigger.Of(press)
        t:AddClickListener(function() hear("click") end)
        t:AddLongPressListener(function() hear("long") end)
        DragDirEventTrigger.Of(swipe).onDrag = function(dir) hear("swipe " .. dir.x .. "," .. dir.y) end
    )");
    engine::LogCapture log;
    Tap(0, {300, 960});
    Down(1, {300, 960});
    // One second is past the long-press time, so this press adds "long" and no second "click". The
    // 80-pixel move to the right that follows must add a single swipe, however many steps it
    // takes.
    Hold(1.0f);
    Up(1);
    Down(2, {800, 960});
    MoveTo(2, {880, 960}, 4);
    Up(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"click", "long", "swipe 1,0"}));
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
}

}  // namespace
