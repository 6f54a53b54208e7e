#pragma once
// Vector and rotation helpers of the world components. Conventions: y is up and a node's forward
// axis is +z.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace Orn::detail {

// The rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible;
// identity for a zero forward, and a stable up when forward is parallel to up.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
// Normalised linear interpolation along the shorter arc; t is clamped to 0..1.
glm::quat Nlerp(const glm::quat& a, const glm::quat& b, float t);
// Interpolates direction by angle and length linearly; t is clamped to 0..1.
glm::vec3 SlerpVector(const glm::vec3& a, const glm::vec3& b, float t);
// Critically damped spring towards target, with `velocity` as its state; no speed limit.
glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity, float smoothTime,
                     float dt);
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxStep);

}  // namespace Orn::detail
