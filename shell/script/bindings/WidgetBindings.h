#pragma once
// Lua bindings of the content widgets: nine-slice images, scroll views, toggles and toggle groups.
//
// Lua sees:
//   engine.ui.NineSliceImage  Of(o), GetCenter(), SetCenter("Stretch" | "Tile"), fillCenter, alpha
//   engine.ui.ScrollView      Of(o), horizontal, vertical, inertia, decelerationRate,
//                             normalizedPosition (vector2, 0..1 per axis), velocity (read),
//                             isDragging (read), StopMovement(), AddScrollListener(fn(position)) -> id,
//                             RemoveScrollListener(id)
//   engine.ui.ToggleGroup     Of(o), allowSwitchOff, GetActiveToggle(), AnyTogglesOn(), SetAllTogglesOff()
//   engine.ui.Toggle          Of(o), isOn, interactable, group, SetIsOnWithoutNotify(on), Click(),
//                             AddValueListener(fn(isOn)) -> id, RemoveValueListener(id), RemoveAllListeners()
namespace engine::script {
class Domain;
}

namespace Orn {

// Registers the classes on the domain; each has a static Of(sceneObject) giving the object's
// widget of that kind, or nil.
void BindUIWidgets(engine::script::Domain& domain);

}  // namespace Orn
