#pragma once
// Turns a model with one finger: a press that lands on the object arms it, and while exactly one
// finger is down its movement rotates the object in world space (horizontal movement about the
// world's down axis, vertical about its right axis, 0.15 degrees per pixel). Lifting every finger
// disarms it; with two or more fingers nothing turns. The press reaches it through the pointer
// event system, so the object needs a raycast target (the graphic showing the model). Main thread
// only.
#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"

class ModelScrol : public engine::Component, public engine::ui::IPointerDownHandler {
public:
    static constexpr float kDegreesPerPixel = 0.15f;

    bool inmod = false;
    bool Horizontal = false;
    bool Vertical = false;

    // A press on the object.
    void OnMouseDown() { inmod = true; }
    void OnPointerDown(engine::ui::PointerEventData&) override { OnMouseDown(); }

protected:
    void OnFrame() override;
};
