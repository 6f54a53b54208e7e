#pragma once
// The on-screen thumb stick. It sits on a UI node that takes pointer events (usually a large
// transparent image), moves a base and a knob, and while dragged reports every frame a movement
// vector and the frame's duration to onMove. One finger drives it: the one whose drag began first;
// other fingers are ignored until it lifts. Main thread only.
//
// Positions are converted from the primary pointer (the first touch) into the base's and its
// parent's rect spaces through the canvas; the base's parent must be a rect node and the knob a
// child of the base anchored at its centre. The direction indicator is hidden (active, scale zero)
// while idle.
#include <functional>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/RectNode.h"

class JoystickComponent : public engine::Component,
                          public engine::ui::IPointerDownHandler,
                          public engine::ui::IBeginDragHandler,
                          public engine::ui::IPointerUpHandler,
                          public engine::ui::IDragHandler {
public:
    // How far the base trails the finger with IsFollowMouse, in the base parent's units.
    static constexpr float kFollowDistance = 100.0f;
    // Speed reaches full length at 1 / kSpeedGain of the radius.
    static constexpr float kSpeedGain = 1.2f;
    static constexpr float kFadeSeconds = 0.5f;

    float TouchRadius = 100.0f;
    bool IsFixedPostion = false;
    engine::Handle<engine::ui::RectNode> rectJoyBg;
    engine::Handle<engine::ui::RectNode> rectJoyTouch;
    engine::Handle<engine::SceneObject> rectJoyTouchDir;
    bool isDrag = false;
    int dragId = 0;
    glm::vec2 touchedAxis{0.0f};
    glm::vec2 initPostion{0.0f};
    bool IsFollowMouse = false;
    bool IsConstantSpeed = false;
    std::function<void(bool)> onDragState;
    std::function<void(glm::vec2, float)> onMove;
    engine::Handle<engine::ui::GroupAlpha> canvasGroup;
    float mFreeAlpha = 1.0f;
    glm::vec2 moveDir{0.0f};

    // The knob offset as a fraction of the radius, and as a unit direction ((0,0) stays (0,0)).
    glm::vec2 TouchedAxis() const { return touchedAxis / TouchRadius; }
    glm::vec2 TouchedAxisNormailzed() const;

    // The alpha of the idle joystick, applied at once.
    void SetFreeAlpha(float alpha);
    // Moves the knob under the primary pointer, clamped to the radius, and returns its offset.
    glm::vec2 getJoyStickAxis(engine::ui::PointerEventData& eventData);

    void OnPointerDown(engine::ui::PointerEventData& eventData) override;
    void OnBeginDrag(engine::ui::PointerEventData& eventData) override;
    void OnPointerUp(engine::ui::PointerEventData& eventData) override;
    void OnDrag(engine::ui::PointerEventData& eventData) override;

protected:
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void ShowDirection(bool visible);
};
