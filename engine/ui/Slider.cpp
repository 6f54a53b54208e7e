/*
 * Holds a slider's value within 0 to 1 and shows it by moving the horizontal anchors of the fill
 * and handle nodes. Changes of the value or of either node end in UpdateVisuals, which keeps the
 * vertical anchors as they are.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine::ui {

namespace {
float Clamp01(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

void Slider::SetValueWithoutNotify(float v) {
    value = Clamp01(v);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    const float clamped = Clamp01(v);
    // Compares after clamping: 1.5 on a slider already at 1 becomes 1 and notifies nobody.
    if (clamped == value) return;
    SetValueWithoutNotify(clamped);
    const auto copy = listeners;  // a listener may add or remove listeners
    for (const auto& listener : copy) {
        try {
            // Passes the member, so if an earlier listener set another value, the later ones get
            // the newer value.
            listener(value);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown error in a slider listener");
        }
    }
}

void Slider::SetFillRect(RectNode* rect) {
    fillRect = rect;
    UpdateVisuals();
}

void Slider::SetHandleRect(RectNode* rect) {
    handleRect = rect;
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    if (RectNode* fill = fillRect.Get()) {
        fill->SetAnchorMin({0.0f, fill->GetAnchorMin().y});
        fill->SetAnchorMax({value, fill->GetAnchorMax().y});
    }
    if (RectNode* handle = handleRect.Get()) {
        handle->SetAnchorMin({value, handle->GetAnchorMin().y});
        handle->SetAnchorMax({value, handle->GetAnchorMax().y});
    }
}

}  // namespace engine::ui
