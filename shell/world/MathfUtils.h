#pragma once
// Geometric helpers for the hot-fix code.
#include <glm/vec3.hpp>

namespace engine {
class Node;
}

namespace Orn {

class MathfUtils {
public:
    // 0 when either node is null or destroyed, else the distance between their world positions.
    static float TransformDistance(const engine::Node* a, const engine::Node* b);
    // Along d3 (unit length in x and z) from p3 to the edge of the circle (sc3, sr) in the
    // horizontal plane: the exit distance from inside, 0 from outside with the centre ahead, and
    // b + sqrt(e) (negative) from outside with the centre behind.
    static float RaySphereIgnoreY(glm::vec3 p3, glm::vec3 d3, glm::vec3 sc3, float sr);
};

}  // namespace Orn
