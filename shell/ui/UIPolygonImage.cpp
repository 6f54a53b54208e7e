/*
 * Decides whether a screen point hits the polygon, and empties the mesh so that nothing is drawn.
 * Without a collider every point misses; otherwise the camera argument picks the coordinates in
 * which the collider's points are compared.
 */
#include "shell/ui/UIPolygonImage.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"

engine::ui::PolygonCollider2D* UIPolygonImage::Polygon() const {
    // An empty handle is looked up again on each call, so a collider added later is still found.
    if (!areaPolygon) areaPolygon = GetSceneObject().GetComponent<engine::ui::PolygonCollider2D>();
    return areaPolygon.Get();
}

void UIPolygonImage::OnPopulateMesh(std::vector<engine::ui::UIVertex>& vertices) const {
    vertices.clear();
}

bool UIPolygonImage::IsRaycastLocationValid(glm::vec2 screenPoint,
                                            const engine::Component* eventCamera) const {
    const engine::ui::PolygonCollider2D* polygon = Polygon();
    if (!polygon) return false;
    if (!eventCamera) {
        glm::vec2 local;
        return engine::ui::EventSystem::ScreenToLocal(GetNode(), screenPoint, local) &&
               polygon->OverlapLocalPoint(local);
    }
    glm::vec2 screen{0.0f};
    // The walk does not stop at the first canvas, so the outermost one sets the size; without any
    // canvas it stays 0 by 0.
    for (const engine::Node* n = &GetNode(); n; n = n->GetParent())
        if (const auto* canvas = n->GetSceneObject().GetComponent<engine::ui::Canvas>())
            screen = glm::vec2(canvas->GetScreenSize());
    glm::vec2 viewport;
    if (const auto* camera = dynamic_cast<const engine::ui::EventCamera*>(eventCamera))
        viewport = camera->ScreenToViewportPoint(screenPoint, screen);
    else
        viewport = engine::ui::EventCamera{}.ScreenToViewportPoint(screenPoint, screen);
    return engine::ui::PolygonCollider2D::Contains(polygon->GetPoints(), viewport);
}
