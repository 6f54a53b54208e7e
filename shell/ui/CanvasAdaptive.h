#pragma once
// Fits the canvas to the phone's screen: chooses how the canvas scaler matches the design
// resolution (Settings::ScreenMin) to the screen's aspect ratio, and measures the display cut-outs
// into two insets in screen pixels that the layers, the update screen and the hot-fix code keep
// content clear of. Lives on the canvas's scene object ("UICanvas"), next to the canvas scaler.
//
// The screen and its cut-outs come from the current device's profile (screen size, cut-out
// rectangles); without an open device there is no cut-out list and the canvas's screen is used.
// For 3 s after creation it re-measures every 0.1 s, because platforms report both late.
// Main thread only.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RatioFrame.h"

class CanvasAdaptive : public engine::Component {
public:
    engine::Handle<engine::ui::RatioFrame> aspect;
    engine::Handle<engine::ui::CanvasScaler> canvas;
    // Portrait: the top inset, clamped to 100. Landscape: the right inset, clamped to 100.
    std::int32_t CutoutsHeight = 0;
    // Portrait: always 0. Landscape: the left inset (the widest cut-out, unclamped).
    std::int32_t CutoutsBottonHeight = 0;
    // Design ratio / screen ratio when the screen is at most as wide as the design, else 1.
    float HightScale = 1.0f;

    // Re-measures the insets, then sets the scaler's matching, the fitter's mode and ratio and
    // HightScale for the screen. A screen without a size (0 or negative) is reported as an error
    // and leaves the matching as it was.
    void Adaptive();
    // Re-measures the insets and, once the UI root is installed, pads the layers and resets every
    // active UIAdaptive below the root.
    void SetCutoutsHeight();
    // (Re)starts the repetition: 30 more Adaptive calls, one every 0.1 s of scaled time.
    void ResetAdaptive();

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    int remainingRepeats = 0;
    float untilNextRepeat = 0.0f;
};
