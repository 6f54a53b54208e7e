#pragma once
// Resizes its own rect node to an aspect ratio (width / height). Modes, with their stored numbers:
//   None (0)                 nothing;
//   WidthControlsHeight (1)  keeps the width, height = width / ratio;
//   HeightControlsWidth (2)  keeps the height, width = height * ratio;
//   FitInParent (3)          the largest rectangle of that ratio inside the parent, centred;
//   EnvelopeParent (4)       the smallest rectangle of that ratio covering the parent, centred.
// Applied by RebuildLayout and whenever mode or ratio change.
#include "engine/core/Component.h"

namespace engine::ui {

enum class AspectMode {
    None = 0,
    WidthControlsHeight = 1,
    HeightControlsWidth = 2,
    FitInParent = 3,
    EnvelopeParent = 4
};

class RatioFrame : public Component {
public:
    AspectMode GetAspectMode() const { return mode; }
    void SetAspectMode(AspectMode value);
    float GetAspectRatio() const { return ratio; }
    // Values that are not positive and finite are refused (std::invalid_argument).
    void SetAspectRatio(float value);
    void Apply();

protected:
    void OnCreate() override { Apply(); }

private:
    friend struct UIFieldAccess;  // documents set the values before the component is attached
    AspectMode mode = AspectMode::None;
    float ratio = 1.0f;
};

}  // namespace engine::ui
