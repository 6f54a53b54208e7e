#pragma once
// The pointer event system: every frame it reads the touch source, raycasts each finger into the
// enabled canvases and delivers pointer events (enter, exit, down, up, click, begin-drag, drag,
// end-drag, drop) and selection events (select, deselect, update-selected, move) to the handlers
// of the object under the finger and its ancestors. Main thread only.
//
// One EventSystem component in the scene is enough; it works from an early frame hook while it is
// active and enabled, so that every component's every-frame call sees this frame's events.
//
// Delivery, per finger:
//   - press: down goes to the nearest object (the hit one or an ancestor) with a down handler; that
//     object, or failing one the nearest with a click handler, becomes the press target. The
//     nearest with a drag handler becomes the drag target.
//   - move: enter and exit go to every object whose hovered state changes (each object of the
//     chain, up to the common ancestor). Once the finger has moved the drag threshold from the
//     press position the drag target gets begin-drag, then drag on every movement; a press target
//     that is not the drag target gets its up at once and loses the click.
//   - release: up to the press target; click to it when the release is over it (or a child of it
//     that has no click handler of its own) and the press is still eligible; drop to the nearest
//     drop handler under the finger when dragging; end-drag to the drag target; then exit, as a
//     lifted finger hovers nothing.
// On each object the first active and enabled component implementing the handler takes the event.
// A handler that throws is logged as an exception and delivery goes on.
#include <array>
#include <cstddef>
#include <span>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Touches.h"

namespace engine::ui {

class Canvas;

class EventSystem : public Component {
public:
    // The most recently enabled event system that is still enabled, or nullptr.
    static EventSystem* GetCurrent();

    // Pixels the finger must move from the press position before a drag begins.
    float pixelDragThreshold = 10.0f;
    // Presses on the same target closer together than this count up the click count.
    static constexpr float kMultiClickTime = 0.3f;

    SceneObject* GetSelected() const { return selected.Get(); }
    // Sends deselect to the previous selection and select to the new one (nullptr clears it).
    void SetSelected(SceneObject* object);
    // A navigation move for the selected object, delivered in the next processed frame.
    void Navigate(glm::vec2 axis);

    // The pointer data of a finger from its press until its release, or nullptr.
    const PointerEventData* GetPointer(int pointerId) const;

    // One frame of input. The frame hook calls it; call it yourself only without a frame loop.
    void Process();

    // The topmost raycast target under the point (screen pixels) over all enabled canvases: higher
    // sorting order first, then the later-enabled canvas, then the later object in draw order.
    // Only active graphics that are raycast targets, whose rectangle holds the point and whose
    // validity hook accepts it, under no group alpha that lets raycasts through, count. Points
    // outside a canvas's screen hit nothing on it.
    static RaycastResult Raycast(glm::vec2 screenPoint);
    // The same for several points in one walk of each canvas; results[i] answers points[i].
    // Both spans must have the same size (at most Touches::kMaxTouches).
    static void Raycast(std::span<const glm::vec2> points, std::span<RaycastResult> results);

    // A screen point in the canvas object's local space (canvas units, origin at its centre), as the
    // renderer maps the canvas onto the screen.
    static glm::vec2 ScreenToCanvasLocal(const Canvas& canvas, glm::vec2 screenPoint);
    // The screen point in a rect node's local space (relative to its pivot), through the canvas
    // above it; false when the node is under no canvas or collapsed to zero scale.
    static bool ScreenToLocal(const Node& node, glm::vec2 screenPoint, glm::vec2& local);

    // The object itself or its nearest ancestor with an active and enabled handler I, or nullptr.
    template <class I>
    static SceneObject* GetEventHandler(SceneObject* object) {
        for (; object; object = Parent(*object))
            if (FindHandler<I>(*object)) return object;
        return nullptr;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Pointer {
        PointerEventData data;
        Handle<SceneObject> lastPress;
        bool down = false;  // between Began and the release
        bool used = false;  // the slot belongs to data.pointerId
        std::int64_t seenFrame = 0;
    };

    static SceneObject* Parent(const SceneObject& object) {
        Node* parent = object.GetNode().GetParent();
        return parent ? &parent->GetSceneObject() : nullptr;
    }
    template <class I>
    static I* FindHandler(SceneObject& object);
    template <class I, class Event>
    static bool Execute(SceneObject* object, Event& eventData, void (I::*method)(Event&));
    template <class I, class Event>
    static SceneObject* ExecuteHierarchy(SceneObject* object, Event& eventData, void (I::*method)(Event&));

    Pointer& Claim(int pointerId);
    void Press(Pointer& pointer);
    void Release(Pointer& pointer);
    void Move(Pointer& pointer);
    void Drag(Pointer& pointer);
    void EnterExit(PointerEventData& data, SceneObject* newEnter);
    void DeselectIfChanged(SceneObject* pressed);

    std::array<Pointer, Touches::kMaxTouches> pointers{};
    Handle<SceneObject> selected;
    BaseEventData baseData{this};
    AxisEventData axisData{this};
    bool hasMove = false;
    HookId hook = 0;
};

template <class I>
I* EventSystem::FindHandler(SceneObject& object) {
    I* first = object.GetComponent<I>();
    if (!first) return nullptr;
    if (dynamic_cast<Component*>(first)->IsActiveAndEnabled()) return first;
    // Rare: the first handler is disabled; look for another one.
    for (I* other : object.GetComponents<I>())
        if (dynamic_cast<Component*>(other)->IsActiveAndEnabled()) return other;
    return nullptr;
}

}  // namespace engine::ui
