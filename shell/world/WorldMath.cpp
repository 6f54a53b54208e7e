/*
 * Builds and blends rotations and vectors for components that turn, follow or slide. The functions
 * keep no state of their own; SmoothDamp's velocity belongs to the caller, who must pass the same
 * variable back on each step. Near-zero lengths are caught before the divisions that would turn
 * them into NaN.
 */
#include "shell/world/WorldMath.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace Orn::detail {

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 z = forward / len;
    // The operand order gives a right-handed basis: forward +z with up +y yields x = (1, 0, 0) and
    // y = (0, 1, 0), the identity.
    glm::vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) x = glm::cross(glm::vec3(0, 0, 1), z);  // looking straight up or down
    // Reached when forward and up both lie along z, where the fallback above is zero too.
    if (glm::length(x) < 1e-6f) x = glm::vec3(1, 0, 0);
    x = glm::normalize(x);
    const glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

glm::quat Nlerp(const glm::quat& a, const glm::quat& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // A quaternion and its negative are the same rotation; flipping one end avoids blending the
    // long way round.
    glm::quat end = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(a * (1.0f - t) + end * t);
}

glm::vec3 SlerpVector(const glm::vec3& a, const glm::vec3& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float la = glm::length(a), lb = glm::length(b);
    // A zero vector has no direction to turn from, so a start from rest grows linearly towards b.
    if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
    const glm::vec3 na = a / la, nb = b / lb;
    const float cosAngle = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
    const float angle = std::acos(cosAngle);
    if (angle < 1e-5f) return a + (b - a) * t;
    glm::vec3 axis = glm::cross(na, nb);
    if (glm::length(axis) < 1e-6f) {  // opposite: turn about any perpendicular
        axis = glm::cross(na, glm::vec3(0, 1, 0));
        if (glm::length(axis) < 1e-6f) axis = glm::cross(na, glm::vec3(1, 0, 0));
    }
    const glm::vec3 dir = glm::angleAxis(angle * t, glm::normalize(axis)) * na;
    // From (2, 0, 0) to (0, 0, 4) at t 0.5 the result points 45 degrees between them with length
    // 3.
    return dir * (la + (lb - la) * t);
}

glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity, float smoothTime,
                     float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const glm::vec3 change = current - target;
    const glm::vec3 temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    glm::vec3 out = target + (change + temp) * decay;
    // Never overshoot: past the target the spring would swing back.
    if (glm::dot(target - current, out - target) > 0) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : glm::vec3(0);
    }
    return out;
}

glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxStep) {
    const glm::vec3 d = target - current;
    const float len = glm::length(d);
    // Returning the target itself ends the walk exactly on it and avoids dividing by a zero
    // distance.
    if (len <= maxStep || len < 1e-9f) return target;
    return current + d / len * maxStep;
}

}  // namespace Orn::detail
