#pragma once
// Registers the pointer-input components with the document component registry (RegisterComponents
// calls it). Fields (all optional):
//
//   EventSystem        "pixelDragThreshold"
//   PolygonCollider2D  "points.0.x", "points.0.y", "points.1.x", ... (at least three points),
//                      "offsetX", "offsetY"
//   EventCamera        "pixelRect": [x, y, width, height] (empty: the whole screen)
//   SortedRenderer     "sortingOrder"
namespace engine::ui {

void RegisterInputComponents();

}  // namespace engine::ui
