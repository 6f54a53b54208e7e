/*
 * Accumulates frame time and, once the interval has passed, samples the rate source, colours the
 * label and sets its cached text; OnCreate must first find the widget and settle the source.
 */
#include "shell/util/FrameRateLabel.h"

#include <fmt/format.h>

#include "engine/core/FrameRate.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

void FrameRateLabel::OnCreate() {
    if (!frameRateSource) frameRateSource = &engine::FrameRate::GetSmoothed;
    text = GetSceneObject().GetComponent<engine::ui::Text>();
    if (!text) {
        engine::Log::Error("FrameRateLabel needs a text widget on \"" + GetSceneObject().GetName() + "\"");
        SetEnabled(false);
    }
}

void FrameRateLabel::OnFrame() {
    engine::ui::Text* const label = text.Get();
    if (!label) return;
    lastTime += engine::Time::GetDeltaTime();
    if (lastTime <= intervalTime) return;
    lastTime = 0.0f;
    const float f = frameRateSource();
    if (f > static_cast<float>(mediumFPS)) {
        label->SetColor({0.0f, 1.0f, 0.0f, 1.0f});
    } else if (f > static_cast<float>(slowFPS)) {
        label->SetColor({1.0f, 0.92156863f, 0.015686275f, 1.0f});
    } else {
        label->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    }
    // The cast truncates, so 59.97 gives key 599 and the text "59.9". The colour was chosen from
    // the untruncated rate: with mediumFPS at 25, a rate of 25.04 is green although its key is
    // 250.
    const auto k = static_cast<std::int32_t>(f * 10.0f);
    auto it = fpsCache.find(k);
    if (it == fpsCache.end()) {
        // Shortest form that reads back the same float: "59.9", "60".
        it = fpsCache.emplace(k, fmt::format("{}", static_cast<float>(k) / 10.0f)).first;
    }
    label->SetText(it->second);
}
