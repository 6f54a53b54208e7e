#pragma once
// The clocks of the frame loop. Values are fixed at the start of each frame (read them anywhere in
// the frame and get the same answer). Main thread only.
#include <cstdint>

namespace engine {

class Time {
public:
    // Scaled game time at the start of the frame, in seconds (the sum of scaled deltas).
    static float GetTime();
    // Real time since start-up at the start of the frame.
    static float GetUnscaledTime();
    // This frame's delta, scaled by the time scale; 0 while the time scale is 0.
    static float GetDeltaTime();
    static float GetUnscaledDeltaTime();
    // Length of one physics step (0.02 s); OnPhysicsStep runs once per step.
    static float GetFixedDeltaTime();
    static float GetTimeScale();
    // Takes effect from the next frame's delta. Negative or non-finite values throw
    // std::invalid_argument.
    static void SetTimeScale(float scale);
    // Frames begun since start-up (or World::Reset): 1 during the first frame.
    static std::int64_t GetFrameCount();
    // The live clock: real seconds since start-up, read now. On the manual clock it is the unscaled time.
    static double GetRealtimeSinceStartup();
};

}  // namespace engine
