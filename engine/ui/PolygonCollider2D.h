#pragma once
// A 2D polygon on a scene object: the outline of an area in the object's local plane (x, y), for
// hit tests of shapes that are not rectangles. Main thread only.
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace engine::ui {

class PolygonCollider2D : public Component {
public:
    // The outline, in order (either winding); closed from the last point back to the first.
    // Fewer than three points make an empty area.
    const std::vector<glm::vec2>& GetPoints() const { return points; }
    void SetPoints(std::vector<glm::vec2> value) { points = std::move(value); }
    glm::vec2 offset{0.0f};  // added to every point

    // Whether a point of the local plane lies inside (even-odd rule; points on an edge may fall
    // either way).
    bool OverlapLocalPoint(glm::vec2 local) const;
    // The same for raw outline coordinates, ignoring the offset: for callers that author the outline
    // in another space than the object's plane.
    static bool Contains(std::span<const glm::vec2> outline, glm::vec2 point);

private:
    std::vector<glm::vec2> points;
};

// A camera as the pointer event system needs it: the screen rectangle it draws to. A canvas with
// one (Canvas::SetWorldCamera) reports it as the event camera of its hits.
class EventCamera : public Component {
public:
    // Pixels of the screen the camera covers; an empty rectangle means the whole screen of the
    // canvas (given as `screen`).
    glm::vec2 pixelMin{0.0f};
    glm::vec2 pixelSize{0.0f};

    // 0..1 across the camera's view (x right, y up); outside that range off the view.
    glm::vec2 ScreenToViewportPoint(glm::vec2 screenPoint, glm::vec2 screen) const;
};

}  // namespace engine::ui
