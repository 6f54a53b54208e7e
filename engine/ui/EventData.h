#pragma once
// What the pointer event system hands to event handlers. Objects are weak handles: a handler may
// destroy what it was given, and the event system checks the handles before it goes on.
#include <glm/vec2.hpp>

#include "engine/core/Object.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace engine::ui {

class Canvas;
class EventSystem;

struct RaycastResult {
    Handle<SceneObject> object;  // none when nothing was hit
    Handle<Canvas> canvas;
    // The camera of the canvas that was hit; nullptr for a screen-space canvas.
    Component* eventCamera = nullptr;
    glm::vec2 screenPosition{0.0f};
    int depth = 0;  // draw order within the canvas: later (above) is larger

    bool IsValid() const { return static_cast<bool>(object); }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
    virtual ~BaseEventData() = default;

    EventSystem* GetEventSystem() const { return eventSystem; }
    // A handler may mark the event as consumed; the system does not look at it further.
    bool used = false;
    void Use() { used = true; }

private:
    EventSystem* eventSystem;
};

enum class MoveDirection { Left, Up, Right, Down, None };

// A navigation move (arrow keys, a game pad's stick) to the selected object.
class AxisEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;
    glm::vec2 moveVector{0.0f};
    MoveDirection moveDir = MoveDirection::None;
};

// One pointer (one finger) from its press to its release. The same object is handed to every event
// of that press.
class PointerEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;

    int pointerId = 0;
    glm::vec2 position{0.0f};       // screen pixels, origin lower-left
    glm::vec2 delta{0.0f};          // movement since the previous pointer event of this pointer
    glm::vec2 pressPosition{0.0f};  // where the press went down
    float pressure = 1.0f;
    int clickCount = 0;   // presses in quick succession on the same target, counting this one
    float clickTime = 0;  // game time of the last press

    Handle<SceneObject> pointerEnter;     // the deepest object the pointer is over
    Handle<SceneObject> pointerPress;     // the object that took the press (down handler or click handler)
    Handle<SceneObject> rawPointerPress;  // the object hit by the press, whether it handles it or not
    Handle<SceneObject> pointerDrag;      // the object that takes the drag of this press
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;

    // The camera of the canvas under the press; nullptr for a screen-space canvas.
    Component* pressEventCamera() const { return pointerPressRaycast.eventCamera; }
    Component* enterEventCamera() const { return pointerCurrentRaycast.eventCamera; }
    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
};

}  // namespace engine::ui
