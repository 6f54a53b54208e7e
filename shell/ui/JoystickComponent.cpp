/*
 * Turns drag events into a clamped knob offset and reports it as a movement vector once per frame.
 * OnBeginDrag claims a pointer id, OnDrag refreshes touchedAxis for that id, OnFrame scales it and
 * calls onMove, and OnPointerUp puts the knob, base and alpha back. The offset is kept between
 * drag events, so a finger held still goes on producing movement.
 */
#include "shell/ui/JoystickComponent.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Touches.h"
#include "shell/util/SceneObjectExtension.h"

namespace {

glm::vec2 Normalized(glm::vec2 v) {
    const float length = glm::length(v);
    // The length floor avoids a division by zero: a centred stick gives (0,0), not NaN.
    return length > 1e-5f ? v / length : glm::vec2(0.0f);
}

// The rect node drives its node's position from the anchored position, so a new local position is
// written as the same shift of the anchored position; the next layout keeps it.
void SetLocalXY(engine::ui::RectNode& rect, glm::vec2 position) {
    const glm::vec2 now(rect.GetNode().GetLocalPosition());
    // With the node at (10,0), an anchored position of (50,20) and a target of (30,5), the shift
    // is (20,5) and the anchored position becomes (70,25).
    rect.SetAnchoredPosition(rect.GetAnchoredPosition() + (position - now));
    glm::vec3 p = rect.GetNode().GetLocalPosition();
    p.z = 0.0f;
    rect.GetNode().SetLocalPosition(p);
}

// The primary pointer in the local space of `node` (relative to its pivot).
bool PointerIn(const engine::Node& node, glm::vec2& local) {
    return engine::ui::EventSystem::ScreenToLocal(node, engine::ui::Touches::GetPrimaryPosition(), local);
}

}  // namespace

glm::vec2 JoystickComponent::TouchedAxisNormailzed() const {
    return Normalized(touchedAxis);
}

void JoystickComponent::ShowDirection(bool visible) {
    if (engine::SceneObject* dir = rectJoyTouchDir.Get())
        Orn::SceneObjectExtension::SetVisible(*dir, visible);
}

void JoystickComponent::OnFirstFrame() {
    if (engine::ui::RectNode* bg = rectJoyBg.Get()) initPostion = glm::vec2(bg->GetNode().GetLocalPosition());
    ShowDirection(false);
    canvasGroup = GetSceneObject().GetComponent<engine::ui::GroupAlpha>();
}

void JoystickComponent::SetFreeAlpha(float alpha) {
    mFreeAlpha = alpha;
    // The alpha may be set before OnFirstFrame has looked the group up, so it is fetched here too.
    if (!canvasGroup) canvasGroup = GetSceneObject().GetComponent<engine::ui::GroupAlpha>();
    if (engine::ui::GroupAlpha* group = canvasGroup.Get()) group->SetAlpha(alpha);
}

void JoystickComponent::OnPointerDown(engine::ui::PointerEventData&) {
    // Taking the down makes this the press target, so that the up of the press comes here.
}

void JoystickComponent::OnBeginDrag(engine::ui::PointerEventData& e) {
    if (isDrag) return;
    isDrag = true;
    dragId = e.pointerId;
    if (!IsFixedPostion) {
        engine::ui::RectNode* bg = rectJoyBg.Get();
        // A press that landed on another object, such as a child graphic, leaves the base where it
        // is.
        if (bg && e.pointerPressRaycast.object.Get() == &GetSceneObject()) {
            if (engine::Node* parent = bg->GetNode().GetParent()) {
                glm::vec2 p;
                if (PointerIn(*parent, p)) SetLocalXY(*bg, p);
            }
        }
        if (mFreeAlpha != 1.0f)
            if (engine::ui::GroupAlpha* group = canvasGroup.Get()) {
                // The fade of the last release may still be running and would overwrite the full
                // alpha.
                engine::tween::Tweens::Kill(group);
                group->SetAlpha(1.0f);
            }
    }
    ShowDirection(true);
    if (onDragState) onDragState(true);
}

void JoystickComponent::OnDrag(engine::ui::PointerEventData& e) {
    if (e.pointerId != dragId) return;
    engine::ui::RectNode* bg = rectJoyBg.Get();
    if (IsFollowMouse && bg)
        if (engine::Node* parent = bg->GetNode().GetParent()) {
            glm::vec2 p;
            if (PointerIn(*parent, p)) {
                const glm::vec2 b(bg->GetNode().GetLocalPosition());
                const float m = glm::length(b - p);
                // With the base at (0,0) and the finger at (150,0), the base moves 50 to (50,0)
                // and trails by 100 again.
                if (m > kFollowDistance) SetLocalXY(*bg, b + (m - kFollowDistance) * Normalized(p - b));
            }
        }
    // Measured after the base has moved, because the offset is taken in the base's own space.
    touchedAxis = getJoyStickAxis(e);
    if (engine::SceneObject* dir = rectJoyTouchDir.Get()) {
        // The angle counts from straight up: d = (1,0) gives atan2(-1,0), a quarter turn
        // clockwise. A zero offset has no direction, so the last rotation stays.
        const glm::vec2 d = Normalized(touchedAxis);
        if (d != glm::vec2(0.0f))
            dir->GetNode().SetLocalRotation(glm::angleAxis(std::atan2(-d.x, d.y), glm::vec3(0, 0, 1)));
    }
}

glm::vec2 JoystickComponent::getJoyStickAxis(engine::ui::PointerEventData&) {
    engine::ui::RectNode* bg = rectJoyBg.Get();
    engine::ui::RectNode* knob = rectJoyTouch.Get();
    if (!bg || !knob) return touchedAxis;
    glm::vec2 k;
    if (!PointerIn(bg->GetNode(), k)) return touchedAxis;
    knob->SetAnchoredPosition(k);
    k = knob->GetAnchoredPosition();
    // With a radius of 100, an offset of (120,160) has length 200 and is pulled back to (60,80).
    if (glm::length(k) >= TouchRadius) {
        k = Normalized(k) * TouchRadius;
        knob->SetAnchoredPosition(k);
    }
    return k;
}

void JoystickComponent::OnFrame() {
    if (!isDrag) return;
    // With a radius of 100, an offset of 50 gives 0.6, while 90 gives 1.08 and is cut to 1 below.
    moveDir = touchedAxis / TouchRadius * kSpeedGain;
    if (glm::dot(moveDir, moveDir) > 1.0f) moveDir = glm::normalize(moveDir);
    if (onMove) onMove(IsConstantSpeed ? Normalized(moveDir) : moveDir, engine::Time::GetDeltaTime());
}

void JoystickComponent::OnPointerUp(engine::ui::PointerEventData& e) {
    if (e.pointerId != dragId) return;
    ShowDirection(false);
    if (engine::ui::RectNode* knob = rectJoyTouch.Get()) knob->SetAnchoredPosition({0.0f, 0.0f});
    touchedAxis = glm::vec2(0.0f);
    if (engine::ui::RectNode* bg = rectJoyBg.Get()) SetLocalXY(*bg, initPostion);
    // The resets above also run for a tap that never became a drag; the callback and the fade do
    // not.
    if (!isDrag) return;
    isDrag = false;
    if (onDragState) onDragState(false);
    if (mFreeAlpha != 1.0f)
        if (engine::ui::GroupAlpha* group = canvasGroup.Get()) {
            // The tween outlives this call, so its lambdas hold a handle and test it each time.
            // Setting the group as target lets OnBeginDrag kill the fade.
            engine::Handle<engine::ui::GroupAlpha> target(group);
            engine::tween::Tweens::To([target] { return target ? target->GetAlpha() : 0.0f; },
                                      [target](float a) {
                                          if (target) target->SetAlpha(a);
                                      },
                                      mFreeAlpha, kFadeSeconds)
                .SetTarget(group);
        }
}
