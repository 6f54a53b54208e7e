#include "engine/ui/PolygonCollider2D.h"

namespace engine::ui {

bool PolygonCollider2D::Contains(std::span<const glm::vec2> outline, glm::vec2 p) {
    if (outline.size() < 3) return false;
    bool inside = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const glm::vec2 a = outline[i];
        const glm::vec2 b = outline[j];
        // Counts edges that cross the horizontal ray to the right of p; the half-open test on y
        // counts a vertex on the ray once.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool PolygonCollider2D::OverlapLocalPoint(glm::vec2 local) const {
    return Contains(points, local - offset);
}

glm::vec2 EventCamera::ScreenToViewportPoint(glm::vec2 screenPoint, glm::vec2 screen) const {
    const bool whole = pixelSize.x <= 0.0f || pixelSize.y <= 0.0f;
    const glm::vec2 origin = whole ? glm::vec2(0.0f) : pixelMin;
    const glm::vec2 size = whole ? screen : pixelSize;
    if (size.x <= 0.0f || size.y <= 0.0f) return glm::vec2(-1.0f);
    return (screenPoint - origin) / size;
}

}  // namespace engine::ui
