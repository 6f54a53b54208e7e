/*
 * Turns raw pointer events into swipes, long presses and clicks. Pointer down resets the flags of
 * a press; OnDrag then decides a swipe, while OnFrame decides a long press, since a still finger
 * may send no events. The triggered flag they set is what the click handler checks later. Both
 * long-press classes share the static IsLongPress test.
 */
#include "shell/ui/PressTriggers.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Time.h"
#include "engine/ui/Touches.h"

// ---- DragDirEventTrigger

glm::ivec2 DragDirEventTrigger::DirectionOf(glm::vec2 d) {
    // Compared on the components rather than through atan2, so that the exact diagonals fall on
    // the side the table gives them.
    if (d.x < 0 && std::abs(d.y) <= -d.x) return {-1, 0};  // 45 <= a <= 135
    // The strict comparison settles the right-hand diagonals: (10,10) falls through to up and
    // (10,-10) to down, while (-10,10) was already taken as left.
    if (d.x > 0 && std::abs(d.y) < d.x) return {1, 0};     // -135 < a < -45
    if (d.y > 0) return {0, -1};                           // -45 <= a < 45: up the screen
    return {0, 1};
}

void DragDirEventTrigger::OnPointerDown(engine::ui::PointerEventData& e) {
    isPointerDown = true;
    isDragTriggered = false;
    startPostion = e.position;
}

void DragDirEventTrigger::OnDrag(engine::ui::PointerEventData& e) {
    if (!isPointerDown) return;
    const glm::vec2 d = e.position - startPostion;
    // Squared lengths are compared: with a DragMinDis of 12, a move of exactly 12 pixels gives 144
    // <= 144 and does not count yet.
    if (glm::dot(d, d) <= DragMinDis * DragMinDis) return;
    const glm::ivec2 direction = DirectionOf(d);
    if (onDrag) onDrag(direction);
    // Disarming here limits a press to one swipe; isDragTriggered stays set so that the click of
    // the same press is dropped.
    isPointerDown = false;
    isDragTriggered = true;
}

void DragDirEventTrigger::OnPointerUp(engine::ui::PointerEventData&) {
    isPointerDown = false;
}

void DragDirEventTrigger::OnPointerClick(engine::ui::PointerEventData&) {
    if (isDragTriggered) return;
    if (onClick) onClick();
    isPointerDown = false;
    isDragTriggered = false;
}

// ---- LongPressEventTrigger

bool LongPressEventTrigger::IsLongPress(float started, float durationThreshold, float pressureArg) {
    // With pressure support the duration plays no part, so a light touch held for long does not
    // count. For a maximum of 5 and a pressureArg of 0.6, the pressure must exceed 3.
    if (engine::ui::Touches::IsPressureSupported()) {
        const auto touches = engine::ui::Touches::GetTouches();
        if (touches.empty()) return false;
        return touches[0].pressure > touches[0].maximumPossiblePressure * pressureArg;
    }
    return engine::Time::GetTime() - started > durationThreshold;
}

void LongPressEventTrigger::OnPointerDown(engine::ui::PointerEventData&) {
    timePressStarted = engine::Time::GetTime();
    isPointerDown = true;
    longPressTriggered = false;
}

void LongPressEventTrigger::OnFrame() {
    if (!isPointerDown || longPressTriggered) return;
    if (!IsLongPress(timePressStarted, durationThreshold, pressureArg)) return;
    longPressTriggered = true;
    onLongPress.Invoke();
}

void LongPressEventTrigger::OnPointerUp(engine::ui::PointerEventData& e) {
    // After a smaller movement the flag is left for the exit or click handler to clear.
    if (glm::length(e.delta) > moveDisCancel) isPointerDown = false;
}

void LongPressEventTrigger::OnPointerExit(engine::ui::PointerEventData&) {
    isPointerDown = false;
}

void LongPressEventTrigger::OnPointerClick(engine::ui::PointerEventData&) {
    if (!longPressTriggered) isPointerDown = false;
}

// ---- LongPressOrClickEventTrigger

void LongPressOrClickEventTrigger::OnPointerDown(engine::ui::PointerEventData&) {
    timePressStarted = engine::Time::GetTime();
    isPointerDown = true;
    longPressTriggered = false;
    longDownTriggered = false;
    upDelivered = false;
}

void LongPressOrClickEventTrigger::OnFrame() {
    if (!isPointerDown || longPressTriggered) return;
    if (LongPressEventTrigger::IsLongPress(timePressStarted, durationThreshold, pressureArg)) {
        longPressTriggered = true;
        onLongPress.Invoke();
    }
    // Tested after the long press, so onLongPress comes first if both fall in one frame. A firm
    // press recognised at 0.05 seconds gets no onDown, because later frames return early.
    if (engine::Time::GetTime() - timePressStarted > longPressMinTime && !longDownTriggered) {
        longDownTriggered = true;
        onDown.Invoke();
    }
}

void LongPressOrClickEventTrigger::OnPointerUp(engine::ui::PointerEventData& e) {
    if (glm::length(e.delta) > moveDisCancel) isPointerDown = false;
    upDelivered = true;
    onUp.Invoke();
}

void LongPressOrClickEventTrigger::OnPointerExit(engine::ui::PointerEventData&) {
    if (upDelivered) return;
    isPointerDown = false;
    onUp.Invoke();
}

void LongPressOrClickEventTrigger::OnPointerClick(engine::ui::PointerEventData&) {
    // A long press does not also click; one held for 0.3 seconds with the default times, without
    // pressure support, still does.
    if (longPressTriggered) return;
    onClick.Invoke();
    isPointerDown = false;
}
