#pragma once
// Registers the UI components with the document component registry, so that templates, scenes and
// built-in resources can author them. Safe to call more than once. Fields (all optional):
//
//   RectNode      "anchors": [minX, minY, maxX, maxY], "pivotX", "pivotY", "anchoredX",
//                 "anchoredY", "width", "height" (the size beyond the anchors' span), or instead
//                 of those four "offsets": [minX, minY, maxX, maxY] (offset minimum and maximum)
//   Canvas        "sortingOrder"
//   CanvasScaler  "referenceWidth", "referenceHeight", "match" (0 width .. 1 height)
//   Text          "text", "color", "fontSize", "alignment" ("UpperLeft" .. "LowerRight"),
//                 "wrap", "richText", "bold", "raycastTarget"
//   Image         "sprite" ("<atlas>:<sprite>"), "color", "preserveAspect", "cornerRadius",
//                 "raycastTarget"
//   Slider        "value", "fillRect", "handleRect" (references {"ref", "component": "RectNode"})
//   Button        "interactable"
//   GroupAlpha    "alpha", "blocksRaycasts"
//   RatioFrame  "mode" (0..4), "ratio"
//   LayoutGroup   "axis" ("Horizontal", "Vertical"), "spacing", "padding": [left, right, top,
//                 bottom], "controlChildSize", "centerChildren"
// and the input components of InputRegistration.h.
namespace engine::ui {

void RegisterComponents();

}  // namespace engine::ui
