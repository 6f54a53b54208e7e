/*
 * Keeps a canvas's node scale and rect size in step with the screen. Creation, a new screen size
 * and Rebuild take the same path: a scaler on the same object computes a factor and hands it to
 * SetScaleFactor, which calls ApplyRect, while a canvas without one calls ApplyRect with the
 * factor it has. Enabled canvases are also listed for the pointer raycasts.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/app/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

namespace {
std::vector<Canvas*>& EnabledCanvases() {
    static std::vector<Canvas*> canvases;
    return canvases;
}
}  // namespace

const std::vector<Canvas*>& Canvas::GetEnabledCanvases() {
    return EnabledCanvases();
}

void Canvas::OnEnable() {
    EnabledCanvases().push_back(this);
}

void Canvas::OnDisable() {
    std::erase(EnabledCanvases(), this);
}

void Canvas::OnCreate() {
    if (Device::IsOpen()) {
        const DeviceProfile& profile = Device::Current().GetProfile();
        if (profile.screenWidth > 0 && profile.screenHeight > 0)
            screenSize = {profile.screenWidth, profile.screenHeight};
    }
    if (auto* scaler = GetSceneObject().GetComponent<CanvasScaler>())
        scaler->Apply();
    else
        ApplyRect();
}

void Canvas::SetScreenSize(glm::ivec2 pixels) {
    if (pixels.x <= 0 || pixels.y <= 0)
        throw std::invalid_argument("a canvas needs a screen of at least one pixel");
    screenSize = pixels;
    if (auto* scaler = GetSceneObject().GetComponent<CanvasScaler>())
        scaler->Apply();
    else
        ApplyRect();
}

void Canvas::SetScaleFactor(float factor) {
    // Written as a negated comparison so that not-a-number is refused too.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        throw std::invalid_argument("a canvas scale factor must be positive");
    scaleFactor = factor;
    ApplyRect();
}

void Canvas::ApplyRect() {
    SceneObject& object = GetSceneObject();
    object.GetNode().SetLocalScale({scaleFactor, scaleFactor, 1.0f});
    RectNode* rect = RectNode::Of(object);
    if (!rect) rect = object.AddComponent<RectNode>();
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    rect->SetPivot({0.5f, 0.5f});
    // A 1080 x 1920 screen at factor 2 is 540 x 960 units, which the node scale brings back to the
    // full pixels.
    rect->SetSizeDelta(glm::vec2(screenSize) / scaleFactor);
}

void Canvas::Rebuild() {
    if (auto* scaler = GetSceneObject().GetComponent<CanvasScaler>())
        scaler->Apply();
    else
        ApplyRect();
    RebuildLayout(GetSceneObject());
}

float CanvasScaler::ComputeScaleFactor(glm::ivec2 screen) const {
    if (screen.x <= 0 || screen.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return 1.0f;
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float logWidth = std::log2(static_cast<float>(screen.x) / referenceResolution.x);
    const float logHeight = std::log2(static_cast<float>(screen.y) / referenceResolution.y);
    // Blending logarithms treats doubling and halving alike: with ratios 2 and 0.5, a match of 0.5
    // gives 2 to the power 0, so 1, where a plain average would give 1.25.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void CanvasScaler::Apply() {
    if (auto* canvas = GetSceneObject().GetComponent<Canvas>())
        canvas->SetScaleFactor(ComputeScaleFactor(canvas->GetScreenSize()));
}

}  // namespace engine::ui
