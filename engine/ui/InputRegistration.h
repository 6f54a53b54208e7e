#pragma once
// Registers the pointer-input components with the document component registry (RegisterComponents
// calls it). Fields (all optional):
//
//   EventSystem        "pixelDragThreshold"
//   PolygonCollider2D  "points": [[x, y], ...] (at least three points),
//                      "offsetX", "offsetY"
//   EventCamera        "pixelRect": [x, y, width, height] (empty: the whole screen)
//   SortedRenderer     "sortingOrder"
namespace engine::ui {

void RegisterInputComponents();

}  // namespace engine::ui
