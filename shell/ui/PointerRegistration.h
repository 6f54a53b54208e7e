#pragma once
// Registers the pointer triggers, the joystick and the graphics and layout widgets with the
// document registry (RegisterUIComponents calls it). Fields (all optional):
//   UIPolygonImage               "raycastTarget"; needs a PolygonCollider2D on the same object
//   UICircleLayoutGroup          "m_Radius", "m_Sapce", "m_StartAxis", "m_RotateChild",
//                                "childAlignment" ("UpperLeft" .. "LowerRight")
//   RichTextAlphaUpdater         "Txt" ({"ref", "component": "Text"})
//   UIEffectSort                 "IsAutoOrder", "Order"
//   EventListener, DragEventListener   none (callbacks are set by code)
//   DragDirEventTrigger          "DragMinDis"
//   LongPressEventTrigger        "durationThreshold", "moveDisCancel", "pressureArg"
//   LongPressOrClickEventTrigger the same and "longPressMinTime"
//   ModelScrol                   "Horizontal", "Vertical"
//   ContryClick                  "earthStartPos": [x, y, z], "cam" ({"ref"})
//   JoystickComponent            "TouchRadius", "IsFixedPostion", "IsFollowMouse", "IsConstantSpeed",
//                                "rectJoyBg" and "rectJoyTouch" ({"ref", "component":
//                                "RectNode"}), "rectJoyTouchDir" ({"ref"})
namespace Orn {

void RegisterPointerComponents();

}  // namespace Orn
