#pragma once
// The root of a UI: a canvas maps its subtree onto the screen, and the canvas scaler fits the
// design (reference) resolution to the screen's pixels. Main thread only.
//
// The canvas object's own rect node covers the screen in canvas units (screen pixels divided by the
// scale factor) and its node's scale is the scale factor, so one canvas unit becomes that many
// pixels. Everything below is laid out in canvas units.
#include <glm/vec2.hpp>

#include <vector>

#include "engine/core/Component.h"

namespace engine::ui {

class Canvas : public Component {
public:
    // Screen pixels the canvas draws to. Taken from the current device's profile on creation when a
    // device is open (1080 x 1920 otherwise); a simulated device may change it later.
    glm::ivec2 GetScreenSize() const { return screenSize; }
    void SetScreenSize(glm::ivec2 pixels);
    float GetScaleFactor() const { return scaleFactor; }
    // Sets the canvas's node scale and rect size for the current screen and this factor (> 0).
    void SetScaleFactor(float factor);

    // The camera that renders the UI, if one was assigned (none for a screen-space canvas).
    Component* GetWorldCamera() const { return worldCamera; }
    void SetWorldCamera(Component* camera) { worldCamera = camera; }

    // Applies the scaler (if any), then lays out the whole tree. The renderer calls it per picture.
    void Rebuild();

    // Canvases of higher order draw, and take pointer input, above those of lower order.
    int GetSortingOrder() const { return sortingOrder; }
    void SetSortingOrder(int value) { sortingOrder = value; }

    // The active and enabled canvases, in the order they were enabled; the pointer event system
    // raycasts them. Nested canvases are listed too.
    static const std::vector<Canvas*>& GetEnabledCanvases();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ApplyRect();
    glm::ivec2 screenSize{1080, 1920};
    float scaleFactor = 1.0f;
    Component* worldCamera = nullptr;
    int sortingOrder = 0;
};

// Scales a canvas so that its reference resolution fills the screen: the factor interpolates
// logarithmically between matching the width (match 0) and matching the height (match 1).
class CanvasScaler : public Component {
public:
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    // 0: match the width, 1: match the height, values between blend the two.
    float matchWidthOrHeight = 0.0f;

    float ComputeScaleFactor(glm::ivec2 screen) const;
    // Sets the factor on the canvas of the same object; nothing without one.
    void Apply();

protected:
    void OnCreate() override { Apply(); }
};

}  // namespace engine::ui
