#pragma once
// Press gestures on a UI node for authored screens: a four-way swipe (DragDirEventTrigger), a long
// press (LongPressEventTrigger) and a long press that also reports down, up and click
// (LongPressOrClickEventTrigger). Each press starts over on pointer down, so no state of an
// earlier press survives. Times are game time (scaled). Main thread only.
#include <functional>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

class DragDirEventTrigger : public engine::Component,
                            public engine::ui::IPointerDownHandler,
                            public engine::ui::IDragHandler,
                            public engine::ui::IPointerUpHandler,
                            public engine::ui::IPointerClickHandler {
public:
    bool isPointerDown = false;
    bool isDragTriggered = false;
    // Screen pixels the finger must go (strictly) beyond before a swipe counts.
    float DragMinDis = 12.0f;
    // The swipe's direction: (0,-1) up the screen, (0,1) down, (-1,0) left, (1,0) right.
    std::function<void(glm::ivec2)> onDrag;
    std::function<void()> onClick;
    glm::vec2 startPostion{0.0f};

    // The reported direction of a movement, by its signed angle from straight up; the boundaries
    // at 45 degrees belong to the sides, the one at -45 to up and the one at -135 to down.
    static glm::ivec2 DirectionOf(glm::vec2 movement);

    void OnPointerDown(engine::ui::PointerEventData& eventData) override;
    void OnDrag(engine::ui::PointerEventData& eventData) override;
    void OnPointerUp(engine::ui::PointerEventData& eventData) override;
    void OnPointerClick(engine::ui::PointerEventData& eventData) override;
};

class LongPressEventTrigger : public engine::Component,
                              public engine::ui::IPointerDownHandler,
                              public engine::ui::IPointerUpHandler,
                              public engine::ui::IPointerExitHandler,
                              public engine::ui::IPointerClickHandler {
public:
    float durationThreshold = 0.7f;
    float moveDisCancel = 10.0f;
    float pressureArg = 0.6f;
    engine::ui::UIEvent onLongPress;
    bool isPointerDown = false;
    bool longPressTriggered = false;
    float timePressStarted = 0.0f;

    // Pressure when the device reports it (the first touch above pressureArg of its maximum; no
    // touch is never long), else the press's duration beyond durationThreshold.
    static bool IsLongPress(float timePressStarted, float durationThreshold, float pressureArg);

    void OnPointerDown(engine::ui::PointerEventData& eventData) override;
    void OnPointerUp(engine::ui::PointerEventData& eventData) override;
    void OnPointerExit(engine::ui::PointerEventData& eventData) override;
    void OnPointerClick(engine::ui::PointerEventData& eventData) override;

protected:
    void OnFrame() override;
};

class LongPressOrClickEventTrigger : public engine::Component,
                                     public engine::ui::IPointerDownHandler,
                                     public engine::ui::IPointerUpHandler,
                                     public engine::ui::IPointerExitHandler,
                                     public engine::ui::IPointerClickHandler {
public:
    float durationThreshold = 0.7f;
    float moveDisCancel = 10.0f;
    float pressureArg = 0.6f;
    // Seconds after which a held press reports onDown.
    float longPressMinTime = 0.15f;
    engine::ui::UIEvent onLongPress;
    engine::ui::UIEvent onClick;
    engine::ui::UIEvent onDown;
    engine::ui::UIEvent onUp;
    bool isPointerDown = false;
    bool longPressTriggered = false;
    float timePressStarted = 0.0f;
    bool longDownTriggered = false;

    void OnPointerDown(engine::ui::PointerEventData& eventData) override;
    void OnPointerUp(engine::ui::PointerEventData& eventData) override;
    void OnPointerExit(engine::ui::PointerEventData& eventData) override;
    void OnPointerClick(engine::ui::PointerEventData& eventData) override;

protected:
    void OnFrame() override;

private:
    // The event system also sends exit when the finger lifts; that is the end of a press whose up
    // was already reported, not a second up.
    bool upDelivered = false;
};
