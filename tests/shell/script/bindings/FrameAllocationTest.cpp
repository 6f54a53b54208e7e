/*
 * Runs a typical Lua Update for thousands of frames and requires that, once warm, it takes no
 * memory through operator new and no blocks from the system heap for the interpreter. The scene
 * objects are created before Main.Start, which looks them up by name and keeps them. A first run
 * of frames lets pools and stacks grow, then both counters are read and the same frames run again.
 * Final checks make sure the frames moved the hero and started tweens, as an idle Update would
 * also allocate nothing.
 */
#include <gtest/gtest.h>

#include "bench/tasks/AllocationCounter.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/script/Domain.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Touches.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/script/bindings/PointerBindings.h"
#include "shell/ui/JoystickComponent.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

// What a game's Update does every frame: move the hero from the stick, read a finger, start a
// tween. Vectors, boxes and tween handles are made and dropped each frame.
constexpr const char* kMain = R"lua(
local Main = Class("OrnHot.Main")
function Main.Start()
  Main.hero = engine.SceneObject.Find("Hero")
  Main.node = Main.hero.node
  Main.stick = engine.SceneObject.Find("Stick"):GetComponent(JoystickComponent)
  Main.speed = 5
  Main.seen = 0
end
function Main.Update(dt)
  local axis = Main.stick:TouchedAxis()
  local node = Main.node
  node.position = node.position + Vector3(axis.x, 0, axis.y) * (Main.speed * dt)
  local touch = engine.ui.Touches.GetTouch(0)
  if touch and touch.phase ~= engine.ui.TouchPhase.Ended then
    local x, y = engine.ui.Touches.GetPosition(0)
    Main.seen = Main.seen + (x > 0 and y > 0 and 1 or 0)
  end
  engine.tween.Tweens.ScaleTo(Main.hero, 1 + (Main.seen % 2) * 0.5, 0.1, engine.tween.Ease.OutQuad)
end
)lua";

class FrameAllocationTest : public engine::test::EngineTest {};

TEST_F(FrameAllocationTest, AnUpdateMovingANodeReadingATouchAndStartingATweenAllocatesNothingOnceWarm) {
    engine::LogCapture log;
    engine::SceneObject* hero = engine::SceneObject::Create("Hero");
    auto* stick = engine::SceneObject::Create("Stick")->AddComponent<JoystickComponent>();
    stick->touchedAxis = {50.0f, 0.0f};  // held halfway to the right
    // The finger stays down, so Update keeps adding 1 to Main.seen and the tween's target scale
    // alternates between 1 and 1.5.
    engine::ui::Touches::Down(0, {300.0f, 400.0f});

    engine::script::Domain domain;
    AppILRRegister().InitInterpreter(domain);
    Orn::BindPointerComponents(domain);
    domain.RunText(kMain, "=OrnHot/Main");
    domain.Invoke("OrnHot.Main", "Start");
    // Looked up once, by name and parameter count, so the measured frames hold the call itself and
    // no method search.
    const engine::script::Method update = domain.FindMethod("OrnHot.Main", "Update", 1);
    ASSERT_TRUE(update);
    auto frame = [&] {
        StepFrames(1);
        auto call = domain.BeginInvoke(update);
        call.Push(kFrame);
        call.Invoke(0);
    };

    for (int i = 0; i < 2000; ++i) frame();  // free lists, tween slots and stacks reach their size
    // Both baselines are taken after the warm-up; read any earlier, they would count the growth of
    // the pools as well.
    const std::uint64_t heap0 = bench::Allocations();
    const std::uint64_t lua0 = domain.SystemAllocations();
    constexpr int kFrames = 2000;
    for (int i = 0; i < kFrames; ++i) frame();
    EXPECT_EQ(bench::Allocations() - heap0, 0u) << "operator new calls in " << kFrames << " frames";
    EXPECT_EQ(domain.SystemAllocations() - lua0, 0u) << "interpreter blocks from the system heap";

    // The frames did their work.
    EXPECT_GT(hero->GetNode().GetPosition().x, 10.0f);
    EXPECT_GT(engine::tween::Tweens::ActiveCount(), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // Tweens are still active here, as just checked, and they are not owned by the domain, so they
    // are ended before the next test.
    engine::tween::Tweens::KillAll();
}

}  // namespace
