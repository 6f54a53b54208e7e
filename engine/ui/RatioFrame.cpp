/*
 * Derives a rect node's size delta from an aspect ratio. Both setters store their value and call
 * Apply, which reads the current rectangle and writes the result back through the node's setters.
 * An object without a rect node is left alone.
 */
#include "engine/ui/RatioFrame.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

void RatioFrame::SetAspectMode(AspectMode value) {
    mode = value;
    Apply();
}

void RatioFrame::SetAspectRatio(float value) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(value > 0.0f) || !std::isfinite(value))
        throw std::invalid_argument("an aspect ratio must be positive");
    ratio = value;
    Apply();
}

void RatioFrame::Apply() {
    if (mode == AspectMode::None) return;
    RectNode* rect = RectNode::Of(GetSceneObject());
    if (!rect) return;
    const Rect own = rect->GetRect();
    switch (mode) {
        case AspectMode::WidthControlsHeight:
            // The own height minus its size delta is the anchors' span, which the new delta must
            // leave out. With width 200, ratio 2 and a span of 30, the delta is 100 - 30 = 70.
            rect->SetSizeDelta(
                {rect->GetSizeDelta().x, own.width / ratio - (own.height - rect->GetSizeDelta().y)});
            break;
        case AspectMode::HeightControlsWidth:
            rect->SetSizeDelta(
                {own.height * ratio - (own.width - rect->GetSizeDelta().x), rect->GetSizeDelta().y});
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            const Rect parent = rect->GetParentRect();
            if (parent.width <= 0 || parent.height <= 0) return;
            float w = parent.width, h = parent.width / ratio;
            const bool tooTall = h > parent.height;
            // For a 400 by 200 parent and ratio 1, the first try of 400 by 400 is too tall:
            // fitting switches to 200 by 200, enveloping keeps 400 by 400.
            if ((mode == AspectMode::FitInParent) == tooTall) {
                h = parent.height;
                w = h * ratio;
            }
            rect->SetAnchorMin({0.0f, 0.0f});
            rect->SetAnchorMax({1.0f, 1.0f});
            rect->SetAnchoredPosition({0.0f, 0.0f});
            rect->SetSizeDelta({w - parent.width, h - parent.height});
            break;
        }
        case AspectMode::None:
            break;
    }
}

}  // namespace engine::ui
