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
// and the input components of InputRegistration.h, and the content widgets:
//   NineSliceImage  the Image fields, "center" ("Stretch", "Tile"), "fillCenter"
//   RectMask        none
//   ScrollView      "content" (required: {"ref", "component": "RectNode"}, a child of the view),
//                   "horizontal", "vertical", "inertia", "decelerationRate" (0 to below 1)
//   Toggle          "isOn", "interactable", "graphic" ({"ref", "component": <a graphic type>}),
//                   "group" ({"ref", "component": "ToggleGroup"})
//   ToggleGroup     "allowSwitchOff"
#include "engine/serialize/FieldReader.h"

namespace engine::ui {

class Graphic;
class Image;

void RegisterComponents();
// The content widgets alone (RegisterComponents calls it).
void RegisterContentWidgets();

// Field readers the widget types share: a graphic's colour and raycast flag; an image's sprite and
// its look (`nineSlice` notes the sprite as one drawn in nine slices).
void ReadGraphic(Graphic& graphic, const FieldReader& r);
void ReadImage(Image& image, const FieldReader& r, bool nineSlice);

}  // namespace engine::ui
