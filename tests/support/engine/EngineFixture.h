#pragma once
// Base fixture for suites that use the engine: every test starts and ends with an empty world on
// the manual clock (time 0, frame 0, time scale 1, focused, no quit requested).
#include <gtest/gtest.h>

namespace engine::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr float kFrame = 1.0f / 60.0f;
    // Runs n frames of dt seconds each on the manual clock.
    static void StepFrames(int n, float dt = kFrame);
};

}  // namespace engine::test
