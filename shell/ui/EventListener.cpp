/*
 * Relays pointer events to assignable callbacks through one helper, Call. DragEventListener also
 * keeps a flag from begin-drag to end-drag or drop, which silences clicks in between.
 */
#include "shell/ui/EventListener.h"

namespace {
// Calling an empty std::function throws, hence the test.
template <class F, class E>
void Call(const F& callback, E& eventData) {
    if (callback) callback(eventData);
}
}  // namespace

EventListener* EventListener::Get(engine::SceneObject& object) {
    if (auto* existing = object.GetComponent<EventListener>()) return existing;
    return object.AddComponent<EventListener>();
}

void EventListener::OnPointerEnter(engine::ui::PointerEventData& e) {
    Call(onEnter, e);
}
void EventListener::OnPointerExit(engine::ui::PointerEventData& e) {
    Call(onExit, e);
}
void EventListener::OnPointerDown(engine::ui::PointerEventData& e) {
    Call(onDown, e);
}
void EventListener::OnPointerUp(engine::ui::PointerEventData& e) {
    Call(onUp, e);
}
void EventListener::OnPointerClick(engine::ui::PointerEventData& e) {
    Call(onClick, e);
}
void EventListener::OnUpdateSelected(engine::ui::BaseEventData& e) {
    Call(onUpdateSelect, e);
}
void EventListener::OnSelect(engine::ui::BaseEventData& e) {
    Call(onSelect, e);
}
void EventListener::OnMove(engine::ui::AxisEventData& e) {
    Call(onMove, e);
}

// The value replaces the stored one on every call, while callbacks already assigned to an existing
// listener stay.
DragEventListener* DragEventListener::Get(engine::SceneObject& object, std::any value) {
    auto* listener = object.GetComponent<DragEventListener>();
    if (!listener) listener = object.AddComponent<DragEventListener>();
    listener->arg = std::move(value);
    return listener;
}

void DragEventListener::OnDrag(engine::ui::PointerEventData& e) {
    Call(onDrag, e);
}

// The flag changes after the callback, so onBeginDrag still sees it false and onEndDrag still sees
// it true.
void DragEventListener::OnBeginDrag(engine::ui::PointerEventData& e) {
    Call(onBeginDrag, e);
    isDrangTriggered = true;
}

void DragEventListener::OnEndDrag(engine::ui::PointerEventData& e) {
    Call(onEndDrag, e);
    isDrangTriggered = false;
}

void DragEventListener::OnDrop(engine::ui::PointerEventData& e) {
    Call(onDrop, e);
    isDrangTriggered = false;
}

// A click is dropped only if it arrives before end-drag or drop has cleared the flag.
void DragEventListener::OnPointerClick(engine::ui::PointerEventData& e) {
    if (isDrangTriggered) return;
    Call(onClick, e);
}
