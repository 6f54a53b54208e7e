/*
 * Resets the world around each test and steps the frame loop n times with one fixed dt.
 */
#include "tests/support/engine/EngineFixture.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/World.h"

namespace engine::test {

void EngineTest::SetUp() {
    World::Reset();
}

void EngineTest::TearDown() {
    World::Reset();
}

void EngineTest::StepFrames(int n, float dt) {
    for (int i = 0; i < n; ++i) FrameLoop::Step(dt);
}

}  // namespace engine::test
