#pragma once
// An invisible image whose clickable area is a polygon: the 2D polygon collider on the same object.
// It draws nothing. Without an event camera the screen point is tested in the image's own plane
// (the collider's points are local coordinates of the object, as its rectangle is); with an event
// camera the point is taken to the camera's viewport (0 to 1 across its view) and tested against
// the collider's raw points, which are then authored in viewport units. Main thread only.
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/PolygonCollider2D.h"

class UIPolygonImage : public engine::ui::Image {
public:
    // The collider, looked up on first use and kept; nullptr while the object has none.
    engine::ui::PolygonCollider2D* Polygon() const;

    void OnPopulateMesh(std::vector<engine::ui::UIVertex>& vertices) const override;
    bool IsRaycastLocationValid(glm::vec2 screenPoint, const engine::Component* eventCamera) const override;

private:
    mutable engine::Handle<engine::ui::PolygonCollider2D> areaPolygon;
};
