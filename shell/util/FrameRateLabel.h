#pragma once
// Shows the measured frame rate on the text widget of its own scene object, refreshed every
// intervalTime seconds of scaled time and coloured by thresholds: green above mediumFPS, yellow
// above slowFPS, red at or below it. Texts are cached per tenth of a frame per second, so a refresh
// allocates nothing once a rate has been seen.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"

class FrameRateLabel : public engine::Component {
public:
    float intervalTime = 0.5f;
    std::int32_t slowFPS = 15;
    std::int32_t mediumFPS = 25;

    // Where the measured rate comes from: the engine's smoothed frame rate unless replaced.
    std::function<float()> frameRateSource;

protected:
    // Fails (an error entry, and the label stays disabled) without a text widget on its object.
    void OnCreate() override;
    void OnFrame() override;

private:
    // A sibling component: it can be destroyed before this label, which then stops refreshing.
    engine::Handle<engine::ui::Text> text;
    // Starts above intervalTime so that the first frame refreshes.
    float lastTime = 1.0f;
    std::unordered_map<std::int32_t, std::string> fpsCache;
};
