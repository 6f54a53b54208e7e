#pragma once
// The whole engine state, for tests and shutdown. Main thread only; never call it inside a frame.

namespace engine {

class World {
public:
    // Destroys every scene and object now (OnDisable / OnDestroy are delivered), drops pending
    // destruction, and restores the clocks (time 0, frame count 0, time scale 1), the focus, the
    // quit state and the frame-rate meter. Registered frame hooks stay.
    static void Reset();
};

}  // namespace engine
