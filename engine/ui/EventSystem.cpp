/*
 * Turns the frame's touches into pointer events on scene objects. A hook in the frame loop's early
 * phase runs Process, which raycasts the touch points together, one walk per root canvas, then
 * takes each finger through press, move, drag and release with a Pointer slot that lasts between
 * frames. Events go to the handlers on one object, which is either remembered from the press or
 * found from the object that was hit. Selection and navigation share the system: Navigate only
 * stores a move, and the next Process delivers it to the selected object.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

namespace {

// Kept in the order they were enabled, as the last one is the current system.
std::vector<EventSystem*>& EnabledSystems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

constexpr std::size_t kMaxPoints = Touches::kMaxTouches;

// Parent-local points in a child's local space: the inverse of translation * rotation * scale,
// projected onto the child's plane. Built once per node and applied to every point.
struct ChildInverse {
    glm::mat3 rotation{1.0f};
    glm::vec3 translation{0.0f};
    glm::vec2 scale{1.0f};
    bool rotated = false;
    bool unscaled = true;

    // False when the node is collapsed (the renderer hides it too).
    bool Set(const Node& node) {
        const glm::vec3 s = node.GetLocalScale();
        // Also keeps Apply from dividing by a scale near zero.
        if (std::abs(s.x) < 1e-6f || std::abs(s.y) < 1e-6f) return false;
        scale = {s.x, s.y};
        unscaled = s.x == 1.0f && s.y == 1.0f;
        translation = node.GetLocalPosition();
        const glm::quat q = node.GetLocalRotation();
        // A unit quaternion whose vector part is zero does not turn anything.
        rotated = q.x != 0.0f || q.y != 0.0f || q.z != 0.0f;
        // For a unit quaternion the conjugate is the inverse.
        if (rotated) rotation = glm::mat3_cast(glm::conjugate(q));
        return true;
    }
    // Undoes the transform backwards: translation, then rotation, then scale. Parent point (30,
    // 10) for an unrotated node at (10, 10) with scale 2 becomes (20, 0) / 2 = (10, 0).
    glm::vec2 Apply(glm::vec2 parentPoint) const {
        // Most UI nodes are neither turned nor scaled: the same figures without the 3D detour.
        if (!rotated) {
            const glm::vec2 d = parentPoint - glm::vec2(translation);
            return unscaled ? d : d / scale;
        }
        const glm::vec3 d = glm::vec3(parentPoint, 0.0f) - translation;
        const glm::vec3 p = rotated ? rotation * d : d;
        return glm::vec2(p) / scale;
    }
};

// On false, local is left as it was. The point comes by value, so a caller may pass the same
// variable for both.
bool ToChild(const Node& node, glm::vec2 parentPoint, glm::vec2& local) {
    ChildInverse inverse;
    if (!inverse.Set(node)) return false;
    local = inverse.Apply(parentPoint);
    return true;
}

// One walk tests all points against a root canvas's tree, parents before children and siblings in
// order, which is the draw order. A later hit replaces an earlier one, so each point ends with the
// topmost graphic.
struct Walk {
    const Canvas* canvas;
    const Component* camera;
    std::span<const glm::vec2> screen;
    std::span<RaycastResult> results;
    std::span<int> resultOrder;  // sorting order of the canvas each result came from
    int depth = 0;
    // Asked once per walk: when the count is zero, the group lookup on each node is skipped.
    bool anyGroupLetsThrough = GroupAlpha::CountNonBlocking() > 0;

    // `parentSize` is the parent's rectangle size (zero without a rect node), carried down so that
    // no node walks up its ancestors for its own rectangle.
    void Visit(SceneObject& object, const glm::vec2* parentLocal, std::size_t count, glm::vec2 parentSize,
               bool isRoot) {
        // Returning here drops the whole subtree, since the children are reached only from this
        // call.
        if (!object.IsActiveSelf()) return;
        if (anyGroupLetsThrough)
            if (const auto* group = object.GetComponent<GroupAlpha>())
                if (!group->GetBlocksRaycasts()) return;
        // Each level has its own copy, so points that a mask blanks out for its subtree stay valid
        // for the mask's siblings.
        std::array<glm::vec2, kMaxPoints> local;
        // The root's points are already in its own units; the inverse would apply the canvas scale
        // a second time.
        if (isRoot) {
            std::copy_n(parentLocal, count, local.begin());
        } else {
            ChildInverse inverse;
            if (!inverse.Set(object.GetNode())) return;
            // A point that is not a number stays so through this arithmetic, and so misses
            // everything further down.
            for (std::size_t i = 0; i < count; ++i) local[i] = inverse.Apply(parentLocal[i]);
        }
        const RectNode* rect = RectNode::Of(object);
        glm::vec2 size{0.0f};
        if (rect) {
            if (isRoot) {
                const Rect own = rect->GetRect();
                size = {own.width, own.height};
            } else {
                // Anchors 0 and 1 in a parent 200 wide with a size delta of -20 give a width of
                // 180.
                size = (rect->GetAnchorMax() - rect->GetAnchorMin()) * parentSize + rect->GetSizeDelta();
            }
        }
        if (rect)
            if (const Graphic* graphic = rect->FirstGraphic();
                graphic && graphic->IsEnabled() && graphic->IsRaycastTarget()) {
                // The pivot is the local origin: a width of 100 with pivot 0.5 spans -50 to 50.
                const glm::vec2 min = -rect->GetPivot() * size;
                const glm::vec2 max = min + size;
                // Counts each raycast target visited, hit or not, so that depth follows the draw
                // order.
                ++depth;
                const int order = canvas->GetSortingOrder();
                for (std::size_t i = 0; i < count; ++i) {
                    const glm::vec2 p = local[i];
                    // Written so that a point that is not a number (off screen) never counts as inside.
                    if (!(p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y)) continue;
                    // A canvas of lower order does not replace an earlier hit. At equal order the
                    // later one wins, which is also how later graphics of this same canvas replace
                    // earlier ones.
                    if (results[i].IsValid() && order < resultOrder[i]) continue;
                    if (!graphic->IsRaycastLocationValid(screen[i], camera)) continue;
                    results[i].object = &object;
                    results[i].canvas = const_cast<Canvas*>(canvas);
                    results[i].eventCamera = const_cast<Component*>(camera);
                    results[i].screenPosition = screen[i];
                    results[i].depth = depth;
                    resultOrder[i] = order;
                }
            }
        // The count saves a component lookup per node while no mask exists.
        if (rect && RectMask::CountAlive() > 0 && object.GetComponent<RectMask>()) {
            // Points outside a mask become not-a-number for the subtree, which no rectangle holds.
            const glm::vec2 min = -rect->GetPivot() * size;
            const glm::vec2 max = min + size;
            for (std::size_t i = 0; i < count; ++i) {
                const glm::vec2 p = local[i];
                if (!(p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y))
                    local[i] = glm::vec2(std::numeric_limits<float>::quiet_NaN());
            }
        }
        const Node& node = object.GetNode();
        for (std::size_t c = 0; c < node.GetChildCount(); ++c)
            Visit(node.GetChild(c)->GetSceneObject(), local.data(), count, size, false);
    }
};

// Starts at the parent, so the canvas itself does not count.
bool HasCanvasAbove(const Canvas& canvas) {
    for (const Node* n = canvas.GetNode().GetParent(); n; n = n->GetParent())
        if (n->GetSceneObject().GetComponent<Canvas>()) return true;
    return false;
}

}  // namespace

// The most recently enabled system; when it is disabled, the one enabled before it takes over.
EventSystem* EventSystem::GetCurrent() {
    const auto& systems = EnabledSystems();
    return systems.empty() ? nullptr : systems.back();
}

void EventSystem::OnEnable() {
    EnabledSystems().push_back(this);
    // The hook holds a weak handle rather than this, so a call after the system is gone does
    // nothing.
    Handle<EventSystem> self(this);
    hook = FrameLoop::AddHook(FramePhase::Early, [self] {
        if (EventSystem* system = self.Get(); system && system->IsActiveAndEnabled()) system->Process();
    });
}

void EventSystem::OnDisable() {
    std::erase(EnabledSystems(), this);
    FrameLoop::RemoveHook(hook);
    hook = 0;
    // Fingers that were down end here, so that no handler is left waiting for an up.
    for (Pointer& p : pointers)
        if (p.used && p.down) Release(p);
}

// The canvas origin is the screen centre, matching the centred pivot of its rect. On a 1080 x 1920
// screen at factor 2, the corner (1080, 1920) maps to (270, 480).
glm::vec2 EventSystem::ScreenToCanvasLocal(const Canvas& canvas, glm::vec2 screenPoint) {
    return (screenPoint - glm::vec2(canvas.GetScreenSize()) * 0.5f) / canvas.GetScaleFactor();
}

// False when there is no canvas at or above the node, the chain is longer than 64, or a node on it
// is collapsed; local is then untouched.
bool EventSystem::ScreenToLocal(const Node& node, glm::vec2 screenPoint, glm::vec2& local) {
    // The chain from the canvas down to the node, walked top-down.
    std::array<const Node*, 64> chain;
    std::size_t n = 0;
    const Canvas* canvas = nullptr;
    for (const Node* at = &node; at; at = at->GetParent()) {
        if (const auto* c = at->GetSceneObject().GetComponent<Canvas>()) {
            canvas = c;
            // A nested canvas does not end the climb: it joins the chain below, and an outer
            // canvas replaces it as the starting point.
            if (!HasCanvasAbove(*c)) break;
        }
        if (n == chain.size()) return false;
        chain[n++] = at;
    }
    if (!canvas) return false;
    // The loop stopped at the root canvas without adding it; nested canvases are plain nodes here.
    glm::vec2 p = ScreenToCanvasLocal(*canvas, screenPoint);
    // The chain was filled from the node upwards, so reading it backwards goes from the root down.
    while (n > 0)
        if (!ToChild(*chain[--n], p, p)) return false;
    local = p;
    return true;
}

RaycastResult EventSystem::Raycast(glm::vec2 screenPoint) {
    RaycastResult result;
    Raycast(std::span<const glm::vec2>(&screenPoint, 1), std::span<RaycastResult>(&result, 1));
    return result;
}

void EventSystem::Raycast(std::span<const glm::vec2> points, std::span<RaycastResult> results) {
    // Points past the shorter span or past kMaxPoints are ignored, and their results are left as
    // they were.
    const std::size_t count = std::min({points.size(), results.size(), kMaxPoints});
    for (std::size_t i = 0; i < count; ++i) results[i] = RaycastResult{};
    if (count == 0) return;
    // Shared by the walks of all canvases, so that a hit on one can be weighed against a hit on
    // another.
    std::array<int, kMaxPoints> order{};
    for (const Canvas* canvas : Canvas::GetEnabledCanvases()) {
        // A nested canvas is reached through its root canvas's walk; starting here as well would
        // visit it twice.
        if (HasCanvasAbove(*canvas)) continue;
        const glm::vec2 screen = glm::vec2(canvas->GetScreenSize());
        // Points off this canvas's screen become not-a-number, which no rectangle holds.
        std::array<glm::vec2, kMaxPoints> local;
        bool any = false;
        for (std::size_t i = 0; i < count; ++i) {
            const glm::vec2 p = points[i];
            const bool onScreen = p.x >= 0.0f && p.y >= 0.0f && p.x <= screen.x && p.y <= screen.y;
            local[i] = onScreen ? ScreenToCanvasLocal(*canvas, p) : glm::vec2(NAN);
            any = any || onScreen;
        }
        if (!any) continue;
        Walk walk{canvas, canvas->GetWorldCamera(), points.first(count), results.first(count),
                  std::span<int>(order.data(), count)};
        walk.Visit(canvas->GetSceneObject(), local.data(), count, glm::vec2(0.0f), true);
    }
}

template <class I, class Event>
bool EventSystem::Execute(SceneObject* object, Event& eventData, void (I::*method)(Event&)) {
    // Lets callers pass the pointer of an expired handle directly.
    if (!object) return false;
    // Every active and enabled handler of the object hears it (a button and a listener on one
    // object both see the click), by index: a handler may add components, and nothing is allocated.
    bool delivered = false;
    for (std::size_t i = 0; i < object->GetComponentCount(); ++i) {
        Component* component = object->GetComponentAt(i);
        if (!component || component->IsDestroyed() || !component->IsActiveAndEnabled()) continue;
        // The handler interfaces do not derive from Component, so a runtime cast is needed; it
        // gives null for a component without the interface.
        I* handler = dynamic_cast<I*>(component);
        if (!handler) continue;
        // Set before the call, so a handler that throws still counts as having received the event.
        delivered = true;
        try {
            (handler->*method)(eventData);
        } catch (const std::exception& error) {
            Log::Exception(error);
        }
    }
    return delivered;
}

template <class I, class Event>
SceneObject* EventSystem::ExecuteHierarchy(SceneObject* object, Event& eventData, void (I::*method)(Event&)) {
    // The object found is returned as well as notified, because Press keeps it as the press
    // target.
    SceneObject* target = GetEventHandler<I>(object);
    if (target) Execute<I>(target, eventData, method);
    return target;
}

void EventSystem::SetSelected(SceneObject* object) {
    SceneObject* old = selected.Get();
    if (old == object) return;
    // Stored before the events go out, so handlers already see the new selection, and selecting
    // the same object again from a handler returns early above.
    selected = object;
    Execute<IDeselectHandler>(old, baseData, &IDeselectHandler::OnDeselect);
    Execute<ISelectHandler>(object, baseData, &ISelectHandler::OnSelect);
}

// Only stores the move. Another call before the next Process replaces it, and a zero axis cancels
// it. When both parts are equal in size the vertical one wins: (0.5, 0.5) is Up.
void EventSystem::Navigate(glm::vec2 axis) {
    axisData.moveVector = axis;
    if (axis == glm::vec2(0.0f))
        axisData.moveDir = MoveDirection::None;
    else if (std::abs(axis.x) > std::abs(axis.y))
        axisData.moveDir = axis.x > 0 ? MoveDirection::Right : MoveDirection::Left;
    else
        axisData.moveDir = axis.y > 0 ? MoveDirection::Up : MoveDirection::Down;
    hasMove = axisData.moveDir != MoveDirection::None;
}

// Reports only fingers that are down; a lifted one may keep its slot but is not found here.
const PointerEventData* EventSystem::GetPointer(int pointerId) const {
    for (const Pointer& p : pointers)
        if (p.used && p.down && p.data.pointerId == pointerId) return &p.data;
    return nullptr;
}

EventSystem::Pointer& EventSystem::Claim(int pointerId) {
    Pointer* free = nullptr;
    for (Pointer& p : pointers) {
        // A lifted finger's slot comes back as it was, so Press can compare with its last target
        // and time to count clicks.
        if (p.used && p.data.pointerId == pointerId) return p;
        if (!free && !p.used) free = &p;
    }
    if (!free) {
        // Every slot remembers some finger; reuse one that is up (touch ids are few in practice).
        for (Pointer& p : pointers)
            if (!p.down) {
                free = &p;
                break;
            }
    }
    // There are as many slots as fingers the touch source accepts, so one is always up.
    *free = Pointer{};
    free->data = PointerEventData(this);
    free->used = true;
    free->data.pointerId = pointerId;
    return *free;
}

void EventSystem::Process() {
    const std::int64_t frame = Time::GetFrameCount();
    if (SceneObject* s = selected.Get())
        Execute<IUpdateSelectedHandler>(s, baseData, &IUpdateSelectedHandler::OnUpdateSelected);

    const std::span<const Touch> touches = Touches::GetTouches();
    std::array<glm::vec2, kMaxPoints> points;
    std::array<RaycastResult, kMaxPoints> hits;
    const std::size_t count = std::min(touches.size(), kMaxPoints);
    for (std::size_t i = 0; i < count; ++i) points[i] = touches[i].position;
    // All points are cast before any pointer handler runs, so every finger is judged against the
    // same scene.
    Raycast(std::span<const glm::vec2>(points.data(), count), std::span<RaycastResult>(hits.data(), count));

    for (std::size_t i = 0; i < count; ++i) {
        const Touch& touch = touches[i];
        Pointer& p = Claim(touch.fingerId);
        // Marks the finger as present; the loop after this one releases those that lack this
        // frame's mark.
        p.seenFrame = frame;
        PointerEventData& d = p.data;
        const bool pressed = touch.phase == TouchPhase::Began;
        const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        // When the finger was not down, the stored position belongs to an earlier press, and the
        // difference would be a false jump.
        d.delta = pressed || !p.down ? glm::vec2(0.0f) : touch.position - d.position;
        d.position = touch.position;
        d.pressure = touch.pressure;
        d.pointerCurrentRaycast = hits[i];
        if (pressed) Press(p);
        if (!p.down) continue;  // a finger this system never saw go down (enabled mid-press)
        if (released) {
            Release(p);
        } else {
            Move(p);
            Drag(p);
        }
    }
    // Fingers that vanished without an up (the source was reset) end as if lifted.
    for (Pointer& p : pointers)
        if (p.used && p.down && p.seenFrame != frame) Release(p);

    if (hasMove) {
        // Cleared first, so a Navigate made by the move handler is kept for the next frame.
        // Without a selected object the move is dropped.
        hasMove = false;
        if (SceneObject* s = selected.Get()) Execute<IMoveHandler>(s, axisData, &IMoveHandler::OnMove);
    }
}

// A press where no select handler is found clears the selection.
void EventSystem::DeselectIfChanged(SceneObject* pressed) {
    SceneObject* selectHandler = GetEventHandler<ISelectHandler>(pressed);
    if (selectHandler != selected.Get()) SetSelected(selectHandler);
}

void EventSystem::Press(Pointer& p) {
    PointerEventData& d = p.data;
    SceneObject* current = d.pointerCurrentRaycast.object.Get();
    p.down = true;
    d.used = false;
    d.eligibleForClick = true;
    d.delta = glm::vec2(0.0f);
    d.dragging = false;
    // Reset before the down handler runs, so that handler can switch the threshold off for this
    // press.
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;

    DeselectIfChanged(current);
    // Hover is brought up to date first, so an object hears enter before down.
    if (d.pointerEnter.Get() != current) EnterExit(d, current);

    SceneObject* newPressed =
        ExecuteHierarchy<IPointerDownHandler>(current, d, &IPointerDownHandler::OnPointerDown);
    // A click handler without a down handler still takes the press; otherwise Release would have
    // no press target and send no click.
    if (!newPressed) newPressed = GetEventHandler<IPointerClickHandler>(current);

    const float now = Time::GetTime();
    // Compares with the previous press, so clickTime and lastPress are overwritten only
    // afterwards. Two quick presses on one object count 1, then 2; a press on another object
    // starts again at 1.
    if (newPressed && newPressed == p.lastPress.Get() && now - d.clickTime < kMultiClickTime)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;
    p.lastPress = newPressed;

    d.pointerPress = newPressed;
    d.rawPointerPress = current;
    d.pointerDrag = GetEventHandler<IDragHandler>(current);
}

// Sends up, click, drop, end drag and exit in that order, leaving out those that do not apply to
// this press.
void EventSystem::Release(Pointer& p) {
    PointerEventData& d = p.data;
    SceneObject* current = d.pointerCurrentRaycast.object.Get();
    Execute<IPointerUpHandler>(d.pointerPress.Get(), d, &IPointerUpHandler::OnPointerUp);

    SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(current);
    // Read again from the handle, as the up handler may have destroyed the object.
    SceneObject* press = d.pointerPress.Get();
    // The finger must lift over the object that took the press: sliding off it gives no click, nor
    // does a drag that cleared the eligibility.
    if (press && press == clickHandler && d.eligibleForClick)
        Execute<IPointerClickHandler>(press, d, &IPointerClickHandler::OnPointerClick);
    // The drop comes before the drag ends, while pointerDrag still names what is being dropped.
    if (d.pointerDrag && d.dragging) ExecuteHierarchy<IDropHandler>(current, d, &IDropHandler::OnDrop);

    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    if (d.pointerDrag && d.dragging)
        Execute<IEndDragHandler>(d.pointerDrag.Get(), d, &IEndDragHandler::OnEndDrag);
    d.dragging = false;
    d.pointerDrag = nullptr;

    // A lifted finger hovers nothing.
    EnterExit(d, nullptr);
    // The slot itself stays in use, which keeps the click data for this finger's next press.
    p.down = false;
}

// Runs for a resting finger too, since the object under it can change without the finger moving.
void EventSystem::Move(Pointer& p) {
    EnterExit(p.data, p.data.pointerCurrentRaycast.object.Get());
}

void EventSystem::Drag(Pointer& p) {
    PointerEventData& d = p.data;
    if (!d.IsPointerMoving() || !d.pointerDrag) return;
    if (!d.dragging) {
        // Measured from the press, so many small steps add up. Squares are compared to save a
        // root: a move of (6, 8) gives 36 + 64 = 100 and starts a drag at a threshold of 10.
        const glm::vec2 moved = d.position - d.pressPosition;
        const float threshold = pixelDragThreshold;
        if (!d.useDragThreshold || glm::dot(moved, moved) >= threshold * threshold) {
            Execute<IBeginDragHandler>(d.pointerDrag.Get(), d, &IBeginDragHandler::OnBeginDrag);
            d.dragging = true;
        }
    }
    if (!d.dragging) return;
    // The press goes to the drag: a press target that is not the drag target is released now and
    // will not see a click.
    if (d.pointerPress.Get() != d.pointerDrag.Get()) {
        // Sent once: on later drag steps pointerPress is already empty and this call does nothing.
        // An object that takes both press and drag skips this block and stays eligible for the
        // click.
        Execute<IPointerUpHandler>(d.pointerPress.Get(), d, &IPointerUpHandler::OnPointerUp);
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    Execute<IDragHandler>(d.pointerDrag.Get(), d, &IDragHandler::OnDrag);
}

// Going from root > A > B to root > C, the shared object is root: B and then A hear exit, C hears
// enter, and root hears nothing. With a null newEnter the whole old chain hears exit.
void EventSystem::EnterExit(PointerEventData& d, SceneObject* newEnter) {
    SceneObject* old = d.pointerEnter.Get();
    if (old == newEnter) return;
    // The nearest object that both the old and the new hover chains share keeps its state.
    SceneObject* common = nullptr;
    for (SceneObject* a = old; a && !common; a = Parent(*a))
        for (SceneObject* b = newEnter; b; b = Parent(*b))
            if (a == b) {
                common = a;
                break;
            }
    for (SceneObject* o = old; o && o != common; o = Parent(*o))
        Execute<IPointerExitHandler>(o, d, &IPointerExitHandler::OnPointerExit);
    // Changed between the two loops, so exit handlers still see the old object and enter handlers
    // the new one.
    d.pointerEnter = newEnter;
    for (SceneObject* o = newEnter; o && o != common; o = Parent(*o))
        Execute<IPointerEnterHandler>(o, d, &IPointerEnterHandler::OnPointerEnter);
}

}  // namespace engine::ui
