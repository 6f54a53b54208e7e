#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui {

namespace {
// Below this speed (canvas units per second) a glide has ended.
constexpr float kStopSpeed = 1.0f;
}  // namespace

void ScrollView::OnCreate() {
    const RectNode* c = content.Get();
    if (c && c->GetNode().GetParent() != &GetSceneObject().GetNode())
        Log::Error("scroll view \"" + GetSceneObject().GetName() + "\": its content \"" +
                   c->GetSceneObject().GetName() + "\" is not a child of the view; it will not scroll");
}

void ScrollView::SetContent(RectNode* value) {
    content = value;
    velocity = glm::vec2(0.0f);
}

void ScrollView::GetTravel(glm::vec2& min, glm::vec2& max) const {
    const RectNode* c = content.Get();
    const RectNode* view = RectNode::Of(GetSceneObject());
    min = max = c ? c->GetAnchoredPosition() : glm::vec2(0.0f);
    if (!c || !view || c->GetNode().GetParent() != &GetSceneObject().GetNode()) return;
    // The content's corners in the viewport's space, at its current anchored position: moving the
    // anchored position moves them alike.
    const Rect viewRect = view->GetRect();
    const glm::vec2 viewSize(viewRect.width, viewRect.height);
    const glm::vec2 anchorRef =
        viewRect.Min() +
        (c->GetAnchorMin() + (c->GetAnchorMax() - c->GetAnchorMin()) * c->GetPivot()) * viewSize;
    const Rect own = c->GetRect();
    const glm::vec2 at = c->GetAnchoredPosition();
    const glm::vec2 contentMin = anchorRef + at + own.Min();
    const glm::vec2 contentMax = anchorRef + at + own.Max();
    // Content edges stay outside the viewport's: max keeps the left (bottom) edges out, min the
    // right (top) ones.
    max = at + (viewRect.Min() - contentMin);
    min = at + (viewRect.Max() - contentMax);
    // Content no larger than the viewport: it sits at the left and at the top.
    if (min.x > max.x) min.x = max.x;
    if (min.y > max.y) max.y = min.y;
}

glm::vec2 ScrollView::Clamp(glm::vec2 anchored) const {
    glm::vec2 min, max;
    GetTravel(min, max);
    const glm::vec2 now = content ? content->GetAnchoredPosition() : glm::vec2(0.0f);
    if (!horizontal) anchored.x = now.x;
    if (!vertical) anchored.y = now.y;
    return glm::clamp(anchored, min, max);
}

glm::vec2 ScrollView::GetNormalizedPosition() const {
    const RectNode* c = content.Get();
    if (!c) return glm::vec2(0.0f);
    glm::vec2 min, max;
    GetTravel(min, max);
    const glm::vec2 at = c->GetAnchoredPosition();
    glm::vec2 n(0.0f);
    for (int axis = 0; axis < 2; ++axis)
        if (max[axis] - min[axis] > 0.0f)
            n[axis] = std::clamp((max[axis] - at[axis]) / (max[axis] - min[axis]), 0.0f, 1.0f);
    return n;
}

void ScrollView::SetNormalizedPosition(glm::vec2 value) {
    RectNode* c = content.Get();
    if (!c) return;
    velocity = glm::vec2(0.0f);
    glm::vec2 min, max;
    GetTravel(min, max);
    glm::vec2 at = c->GetAnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        const float v = std::isnan(value[axis]) ? 0.0f : std::clamp(value[axis], 0.0f, 1.0f);
        if (max[axis] - min[axis] > 0.0f) at[axis] = max[axis] - v * (max[axis] - min[axis]);
    }
    MoveContent(at);
}

void ScrollView::MoveContent(glm::vec2 anchored) {
    RectNode* c = content.Get();
    if (!c || c->GetAnchoredPosition() == anchored) return;
    c->SetAnchoredPosition(anchored);
    RebuildLayout(c->GetSceneObject());
    const glm::vec2 position = GetNormalizedPosition();
    const auto copy = listeners;  // a listener may add or remove listeners
    for (const auto& [id, listener] : copy) {
        try {
            listener(position);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown error in a scroll listener");
        }
    }
}

std::uint64_t ScrollView::AddScrollListener(ScrollListener listener) {
    listeners.emplace_back(++lastListenerId, std::move(listener));
    return lastListenerId;
}

void ScrollView::RemoveScrollListener(std::uint64_t id) {
    std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

bool ScrollView::PointerLocal(const PointerEventData& eventData, glm::vec2& local) const {
    return EventSystem::ScreenToLocal(GetSceneObject().GetNode(), eventData.position, local);
}

void ScrollView::OnBeginDrag(PointerEventData& eventData) {
    if (!content || dragging) return;
    // From where the finger went down, so that the content keeps under the finger instead of
    // lagging by the drag threshold.
    if (!EventSystem::ScreenToLocal(GetSceneObject().GetNode(), eventData.pressPosition, pointerStart))
        return;
    dragging = true;
    dragPointer = eventData.pointerId;
    contentStart = content->GetAnchoredPosition();
    lastPosition = contentStart;
    velocity = glm::vec2(0.0f);
}

void ScrollView::OnDrag(PointerEventData& eventData) {
    if (!dragging || eventData.pointerId != dragPointer || !content) return;
    glm::vec2 local;
    if (!PointerLocal(eventData, local)) return;
    MoveContent(Clamp(contentStart + (local - pointerStart)));
}

void ScrollView::OnEndDrag(PointerEventData& eventData) {
    if (eventData.pointerId != dragPointer) return;
    dragging = false;
    dragPointer = -1;
    if (!inertia) velocity = glm::vec2(0.0f);
}

void ScrollView::OnDisable() {
    dragging = false;
    dragPointer = -1;
    velocity = glm::vec2(0.0f);
}

void ScrollView::OnFrame() {
    RectNode* c = content.Get();
    const float dt = Time::GetUnscaledDeltaTime();
    if (!c || !(dt > 0.0f)) return;
    const glm::vec2 at = c->GetAnchoredPosition();
    if (dragging) {
        // The drag's speed, smoothed over a few frames so that one uneven frame does not decide
        // the glide.
        const glm::vec2 frameVelocity = (at - lastPosition) / dt;
        velocity = glm::mix(velocity, frameVelocity, std::min(1.0f, dt * 10.0f));
        lastPosition = at;
        return;
    }
    if (!inertia || velocity == glm::vec2(0.0f)) return;
    const float keep = std::pow(std::clamp(decelerationRate, 0.0f, 0.999f), dt);
    velocity *= keep;
    if (std::abs(velocity.x) < kStopSpeed) velocity.x = 0.0f;
    if (std::abs(velocity.y) < kStopSpeed) velocity.y = 0.0f;
    const glm::vec2 wanted = at + velocity * dt;
    const glm::vec2 reached = Clamp(wanted);
    // An edge stops the glide along its axis.
    for (int axis = 0; axis < 2; ++axis)
        if (reached[axis] != wanted[axis]) velocity[axis] = 0.0f;
    MoveContent(reached);
    lastPosition = c->GetAnchoredPosition();
}

}  // namespace engine::ui
