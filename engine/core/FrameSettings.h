#pragma once
// The application's frame settings as a phone applies them: how frames relate to the display's
// refresh, whether the game keeps running while in the background, and when the screen may dim.
// The simulated device has no display, so these are kept for the code that asks (and for tests);
// the real-clock frame loop takes its pace from its own target frame rate. Main thread only.

namespace engine {

class FrameSettings {
public:
    FrameSettings() = delete;

    // The screen never dims while the application runs.
    static constexpr int kNeverSleep = -1;
    // The device's own dimming setting.
    static constexpr int kSystemSetting = -2;

    // Display refreshes per frame; 0 means frames are not tied to the refresh.
    static inline int vSyncCount = 1;
    static inline bool runInBackground = false;
    static inline int sleepTimeout = kSystemSetting;
};

}  // namespace engine
