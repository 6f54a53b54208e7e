/*
 * Converts points between world space and pixels for perspective and orthographic cameras, and
 * keeps the list of enabled cameras from which the main one is picked. WorldToScreenPoint and
 * ScreenToWorldPoint share the view matrix and undo each other, so a change to one projection
 * formula needs its counterpart in the other. ScreenPointToRay is built on the second of them.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"

namespace engine {

namespace {
std::vector<Camera*>& Enabled() {
    // The pointers do not own their cameras; OnDisable has to run before a camera goes away.
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

void Camera::SetFieldOfView(float degrees) {
    // Written as a negated range test so that NaN is refused too.
    if (!(degrees > 0.0f && degrees < 180.0f))
        throw std::invalid_argument("field of view must be between 0 and 180 degrees");
    fieldOfView = degrees;
}

void Camera::SetClipPlanes(float nearPlane, float farPlane) {
    if (!(nearPlane > 0.0f && farPlane > nearPlane))
        throw std::invalid_argument("clip planes need 0 < near < far");
    nearClip = nearPlane;
    farClip = farPlane;
}

void Camera::SetOrthographicSize(float value) {
    if (!(value > 0.0f)) throw std::invalid_argument("orthographic size must be above 0");
    orthographicSize = value;
}

void Camera::SetPixelSize(glm::ivec2 value) {
    if (value.x <= 0 || value.y <= 0) throw std::invalid_argument("camera pixel size must be positive");
    pixelSize = value;
}

Camera* Camera::GetMain() {
    for (Camera* c : Enabled())
        if (c->isMain) return c;
    return nullptr;
}

void Camera::OnEnable() {
    Enabled().push_back(this);
}

void Camera::OnDisable() {
    auto& v = Enabled();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

glm::mat4 Camera::GetWorldToCamera() const {
    const Node& n = GetNode();
    // The node's scale is left out, so view depth stays in world units.
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), n.GetPosition()) * glm::mat4_cast(n.GetRotation());
    return glm::inverse(pose);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec3 v = glm::vec3(GetWorldToCamera() * glm::vec4(world, 1.0f));
    glm::vec2 ndc;
    if (orthographic) {
        ndc = {v.x / (orthographicSize * GetAspect()), v.y / orthographicSize};
    } else {
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        // A point in the camera's plane has no projection; keep it finite, far off screen.
        const float z = std::abs(v.z) < 1e-6f ? 1e-6f : v.z;
        // Dividing by a negative z mirrors a point behind the camera onto the screen; the sign of
        // the returned depth tells the two cases apart.
        ndc = {v.x / (z * t * GetAspect()), v.y / (z * t)};
    }
    // Maps -1..1 to 0..pixel size: with a width of 1080, 0 lands on 540.
    return {(ndc.x + 1.0f) * 0.5f * pixelSize.x, (ndc.y + 1.0f) * 0.5f * pixelSize.y, v.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const glm::vec2 ndc{screen.x / pixelSize.x * 2.0f - 1.0f, screen.y / pixelSize.y * 2.0f - 1.0f};
    glm::vec3 v;
    if (orthographic) {
        v = {ndc.x * orthographicSize * GetAspect(), ndc.y * orthographicSize, screen.z};
    } else {
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        v = {ndc.x * screen.z * t * GetAspect(), ndc.y * screen.z * t, screen.z};
    }
    return glm::vec3(glm::inverse(GetWorldToCamera()) * glm::vec4(v, 1.0f));
}

void Camera::ScreenPointToRay(glm::vec2 screen, glm::vec3& origin, glm::vec3& direction) const {
    origin = ScreenToWorldPoint({screen, nearClip});
    // Subtracting two points on the same pixel serves both projections: orthographic rays come out
    // parallel, perspective rays spread.
    const glm::vec3 far = ScreenToWorldPoint({screen, farClip});
    direction = glm::normalize(far - origin);
}

}  // namespace engine
