/*
 * Ties four pointer-input component types to the names documents use for them, each with a reader
 * that copies fields from a FieldReader into the component. Numbers missing from the document fall
 * back to the default written beside the field, and range checks run before the value is stored.
 * RegisterComponents calls the single function here near its end.
 */
#include "engine/ui/InputRegistration.h"

#include <string>
#include <vector>

#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PolygonCollider2D.h"
#include "engine/ui/SortedRenderer.h"

namespace engine::ui {

void RegisterInputComponents() {
    ComponentRegistry::RegisterOnce<EventSystem>("EventSystem", [](EventSystem& e, const FieldReader& r) {
        const float threshold = r.GetFloat("pixelDragThreshold", 10.0f);
        if (threshold < 0) r.Fail("pixelDragThreshold", "must not be negative");
        e.pixelDragThreshold = threshold;
    });
    ComponentRegistry::RegisterOnce<PolygonCollider2D>(
        "PolygonCollider2D", [](PolygonCollider2D& c, const FieldReader& r) {
            std::vector<glm::vec2> points = r.GetVec2List("points");
            // A polygon needs an area: fewer points would silently make a hit area nothing can hit.
            if (points.size() < 3)
                r.Fail("points", "a polygon needs at least three points ([[x, y], ...]), got " +
                                     std::to_string(points.size()));
            c.SetPoints(std::move(points));
            // Kept apart from the points: OverlapLocalPoint subtracts it from the tested point
            // instead of shifting the outline.
            c.offset = {r.GetFloat("offsetX", 0.0f), r.GetFloat("offsetY", 0.0f)};
        });
    ComponentRegistry::RegisterOnce<EventCamera>(
        "EventCamera", [](EventCamera& camera, const FieldReader& r) {
            // The zero default passes the check below and leaves an empty size, which
            // ScreenToViewportPoint treats as the whole screen.
            const glm::vec4 rect = r.GetVec4("pixelRect", glm::vec4(0.0f));
            if (rect.z < 0 || rect.w < 0) r.Fail("pixelRect", "width and height must not be negative");
            camera.pixelMin = {rect.x, rect.y};
            camera.pixelSize = {rect.z, rect.w};
        });
    ComponentRegistry::RegisterOnce<SortedRenderer>(
        "SortedRenderer",
        [](SortedRenderer& s, const FieldReader& r) { s.SetSortingOrder(r.GetInt("sortingOrder", 0)); });
}

}  // namespace engine::ui
