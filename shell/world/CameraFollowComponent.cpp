/*
 * Moves and turns objects each frame in relation to a target or camera. The follow camera eases
 * towards its target plus a horizontal look-ahead, three small components only set rotation, and
 * UIFollowTarget projects a world position into its parent's space and eases its rectangle there.
 */
#include "shell/world/CameraFollowComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectNode.h"
#include "shell/world/WorldMath.h"

void CameraFollowComponent::OnCreate() {
    if (target) m_LastTargetPosition = target->GetPosition();
}

void CameraFollowComponent::SetTarget(engine::Node* _target) {
    // On a switch, the old target's position is kept, so the next frame sees the jump as movement
    // and looks ahead towards the new target. Without an old target, the new one's position is
    // taken and no false movement arises.
    if (target)
        m_LastTargetPosition = target->GetPosition();
    else if (_target)
        m_LastTargetPosition = _target->GetPosition();
    target = _target;
}

void CameraFollowComponent::OnFrame() {
    engine::Node* t = target.Get();
    if (!t) return;
    const float dt = engine::Time::GetDeltaTime();
    const glm::vec3 tp = t->GetPosition();
    const float dx = tp.x - m_LastTargetPosition.x;
    // Only the direction of dx matters: with a factor of 3, a step of -0.2 beyond the threshold
    // gives -3 at once. Smaller steps let the look-ahead shrink gradually to zero.
    if (std::abs(dx) > lookAheadMoveThreshold)
        m_LookAheadPos = glm::vec3(lookAheadFactor * (dx > 0 ? 1.0f : -1.0f), 0, 0);
    else
        m_LookAheadPos = Orn::detail::MoveTowards(m_LookAheadPos, glm::vec3(0), dt * lookAheadReturnSpeed);
    const glm::vec3 wanted = tp + m_LookAheadPos + glm::vec3(0, 0, offset);
    engine::Node& own = GetNode();
    own.SetPosition(Orn::detail::SmoothDamp(own.GetPosition(), wanted, m_CurrentVelocity, damping, dt));
    m_LastTargetPosition = tp;
}

void LookAtCamera::OnCreate() {
    if (IsLootAtMain)
        if (engine::Camera* main = engine::Camera::GetMain()) target = &main->GetNode();
}

void LookAtCamera::OnFrame() {
    engine::Node* t = target.Get();
    if (!t) return;
    engine::Node& own = GetNode();
    const glm::vec3 d = t->GetPosition() - own.GetPosition();
    // A zero-length direction defines no rotation, so the present one is kept.
    if (glm::length(d) > 1e-6f) own.SetRotation(Orn::detail::LookRotation(d));
}

void LookCamera::OnFrame() {
    if (engine::Camera* main = engine::Camera::GetMain())
        GetNode().SetRotation(main->GetNode().GetRotation());
}

void LookRotation::OnFrame() {
    GetNode().SetRotation(Orn::detail::LookRotation(Forward, Upwards));
}

void UIFollowTarget::OnCreate() {
    owner = engine::ui::RectNode::Of(GetSceneObject());
    ResetMainCamera();
    for (engine::ui::Canvas* canvas : engine::ui::Canvas::GetEnabledCanvases())
        if (auto* cam = dynamic_cast<engine::Camera*>(canvas->GetWorldCamera())) {
            uiCamera = cam;
            break;
        }
}

void UIFollowTarget::ResetMainCamera() {
    mainCamera = engine::Camera::GetMain();
}

// On false, pos keeps its earlier value. True also guarantees a non-null owner, which both callers
// rely on when they use the rectangle.
bool UIFollowTarget::Project() {
    engine::Node* t = Target.Get();
    if (!t || !mainCamera || !owner) return false;
    const glm::vec3 s = mainCamera->WorldToScreenPoint(t->GetPosition() + OffSet);
    engine::Node* parent = GetNode().GetParent();
    if (!parent) {
        pos = {s.x, s.y};
        return true;
    }
    // The canvas draws in screen space when it has no camera of its own; a world camera for the UI
    // would first map the point through itself, which the event system does for its canvas.
    glm::vec2 local;
    if (!engine::ui::EventSystem::ScreenToLocal(*parent, {s.x, s.y}, local)) return false;
    pos = local;
    return true;
}

// Places the rectangle at once, so it does not glide over from the previous target; OnFrame eases
// from then on.
void UIFollowTarget::SetTarget(engine::Node* target) {
    Target = target;
    if (Project()) static_cast<engine::ui::RectNode*>(owner.Get())->SetAnchoredPosition(pos);
}

void UIFollowTarget::OnFrame() {
    if (!Target || !Project()) return;
    auto* rect = static_cast<engine::ui::RectNode*>(owner.Get());
    // The clamp prevents overshoot on a long frame. With k at 0.2, a coordinate at 100 heading for
    // 200 moves to 120.
    const float k = std::clamp(engine::Time::GetDeltaTime() * kFollowRate, 0.0f, 1.0f);
    const glm::vec2 now = rect->GetAnchoredPosition();
    rect->SetAnchoredPosition(now + (pos - now) * k);
}
