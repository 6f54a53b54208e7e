#pragma once
// A toggle: a switch that a click turns on or off, showing its check graphic while on. Toggles of
// one group are exclusive: turning one on turns the others off, and unless the group allows it the
// one that is on cannot be clicked off. Value listeners run in the order added, after the change,
// with the new value; when a toggle of a group comes on, the one it turns off is told first.
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class ToggleGroup;

class Toggle : public Component, public IPointerClickHandler {
public:
    using ValueListener = std::function<void(bool)>;

    bool GetIsOn() const { return isOn; }
    // Sets the value and tells the listeners (and the group) when it changed.
    void SetIsOn(bool value);
    // Sets the value without telling the listeners; the group still keeps one on.
    void SetIsOnWithoutNotify(bool value);
    // What a click does: turns the toggle over (a group may keep it on). False when not
    // interactable or not active and enabled.
    bool Click();

    bool IsInteractable() const { return interactable; }
    void SetInteractable(bool value) { interactable = value; }

    Graphic* GetGraphic() const { return graphic.Get(); }
    // The check mark: enabled exactly while the toggle is on.
    void SetGraphic(Graphic* value);

    ToggleGroup* GetGroup() const { return group.Get(); }
    // Leaves the old group and joins the new one (nullptr: none). Joining a group that already has
    // a toggle on turns this one off.
    void SetGroup(ToggleGroup* value);

    std::uint64_t AddValueListener(ValueListener listener);
    void RemoveValueListener(std::uint64_t id);
    void RemoveAllListeners() { listeners.clear(); }

    void OnPointerClick(PointerEventData& eventData) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);
    void UpdateGraphic();

    bool isOn = false;
    bool interactable = true;
    Handle<Graphic> graphic;
    Handle<ToggleGroup> group;
    std::vector<std::pair<std::uint64_t, ValueListener>> listeners;
    std::uint64_t lastListenerId = 0;
};

class ToggleGroup : public Component {
public:
    // Whether a click may turn the last toggle that is on off.
    bool allowSwitchOff = false;

    // The first toggle of the group that is on, or nullptr.
    Toggle* GetActiveToggle() const;
    bool AnyTogglesOn() const { return GetActiveToggle() != nullptr; }
    // Turns every toggle of the group off, listeners told (even when switching off is not allowed:
    // code may clear a selection that a player may not).
    void SetAllTogglesOff();
    // The toggles that joined, in the order they joined; destroyed ones are left out.
    std::vector<Toggle*> GetToggles() const;

private:
    friend class Toggle;
    void Join(Toggle& toggle);
    void Leave(Toggle& toggle);
    // `toggle` was turned on: every other one goes off.
    void NotifyOn(Toggle& toggle, bool notify);

    std::vector<Handle<Toggle>> toggles;
};

}  // namespace engine::ui
