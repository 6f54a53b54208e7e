#pragma once
// Binds the pointer components for the hot-fix code and installs the delegate convertors of the UI
// event data callbacks (engine event of base event data, EventListener.PointerDataDelegate and
// EventListener.AxisDataDelegate), so that interpreted functions become their callbacks. Call it
// during the domain's registration, after the registrar's own convertors.
//
// Lua sees (fields read and write unless noted):
//   engine.ui.PointerEventData  pointerId, position, delta, pressPosition, pressure, clickCount (read)
//   engine.ui.AxisEventData     moveVector (read)
//   EventListener               EventListener.Get(sceneObject), onClick, onDown, onEnter, onExit, onUp,
//                               onSelect, onUpdateSelect, onMove
//   DragEventListener           onDrag, onBeginDrag, onEndDrag, onDrop, onClick, isDrangTriggered (read)
//   JoystickComponent           onMove, onDragState, IsConstantSpeed, IsFollowMouse, IsFixedPostion,
//                               TouchRadius, SetFreeAlpha(alpha), isDrag (read)
namespace engine::script {
class Domain;
}

namespace Orn {

void BindPointerComponents(engine::script::Domain& domain);

}  // namespace Orn
