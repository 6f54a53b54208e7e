/*
 * Shows the globe's markers on the camera's side by comparing horizontal directions from the
 * globe's centre. OnCreate fills levelList once, and OnAfterFrame reads it, so children added
 * later are not picked up. The glide works on the camera's local position, the facing test on
 * world positions.
 */
#include "shell/ui/ContryClick.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Node.h"
#include "engine/tween/Tweens.h"

namespace {

// The unsigned angle in degrees; zero when either vector has no length, so that a marker right
// above the centre (or a camera right above it) never flickers.
float AngleBetween(glm::vec3 u, glm::vec3 v) {
    const float lengths = std::sqrt(glm::dot(u, u) * glm::dot(v, v));
    if (lengths < 1e-15f) return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    const float c = std::clamp(glm::dot(u, v) / lengths, -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}

}  // namespace

void ContryClick::OnCreate() {
    const engine::Node& node = GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        engine::SceneObject& marker = node.GetChild(i)->GetSceneObject();
        marker.SetActive(false);
        levelList.emplace_back(&marker);
    }
}

void ContryClick::OnFirstFrame() {
    engine::SceneObject* camera = cam.Get();
    if (!camera) return;
    // The tween's callbacks hold a handle, so they can tell when the camera is gone.
    engine::Handle<engine::SceneObject> target(camera);
    engine::tween::Tweens::To(
        [target] { return target ? target->GetNode().GetLocalPosition() : glm::vec3(0.0f); },
        [target](glm::vec3 p) {
            if (target) target->GetNode().SetLocalPosition(p);
        },
        earthStartPos, 1.0f)
        .SetTarget(camera);
}

void ContryClick::OnAfterFrame() {
    engine::SceneObject* camera = cam.Get();
    if (!camera) return;
    const glm::vec3 c = GetNode().GetPosition();
    const glm::vec3 eye = camera->GetNode().GetPosition();
    const glm::vec3 u{eye.x - c.x, 0.0f, eye.z - c.z};
    for (const auto& handle : levelList) {
        engine::SceneObject* marker = handle.Get();
        if (!marker) continue;
        const glm::vec3 m = marker->GetNode().GetPosition();
        // The limit is exclusive: 14 degrees shows a marker, 15 hides it.
        const bool facing = AngleBetween(u, {m.x - c.x, 0.0f, m.z - c.z}) < kVisibleDegrees;
        // Switches a marker only when its own flag has to change.
        if (marker->IsActiveSelf() != facing) marker->SetActive(facing);
    }
}
