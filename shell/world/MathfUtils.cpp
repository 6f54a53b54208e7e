/*
 * Measures the distance between two nodes and how far a horizontal ray runs to a circle's edge.
 */
#include "shell/world/MathfUtils.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"

namespace Orn {

float MathfUtils::TransformDistance(const engine::Node* a, const engine::Node* b) {
    if (!a || !b || a->GetSceneObject().IsDestroyed() || b->GetSceneObject().IsDestroyed()) return 0.0f;
    return glm::distance(a->GetPosition(), b->GetPosition());
}

float MathfUtils::RaySphereIgnoreY(glm::vec3 p3, glm::vec3 d3, glm::vec3 sc3, float sr) {
    const float mx = sc3.x - p3.x, mz = sc3.z - p3.z;
    const float b = d3.x * mx + d3.z * mz;
    const float c = mx * mx + mz * mz - sr * sr;
    if (b > 0 && c > 0) return 0.0f;
    const float e = b * b - c;
    if (e < 0) return 0.0f;
    // From the origin along +x, with centre (1, 0, 0) and radius 2, b is 1, c is -3, e is 4 and
    // the result is 3.
    return b + std::sqrt(e);
}

}  // namespace Orn
