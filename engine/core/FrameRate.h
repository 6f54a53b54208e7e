#pragma once
// The frame rate the player sees, smoothed so that a display does not flicker. Main thread only.

namespace engine {

class FrameRate {
public:
    // Frames per second over the recent unscaled deltas (frames with a zero delta are left out);
    // 0 before any frame has a delta.
    static float GetSmoothed();

    // Called by the frame loop once per frame.
    static void Record(float unscaledDelta);
    static void Reset();
};

}  // namespace engine
