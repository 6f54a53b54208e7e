/*
 * Keeps a toggle's value, check graphic, group and listeners in step. Clicks and both public
 * setters end in Set, which stores the value, updates the graphic, lets the group turn the other
 * toggles off and then runs the listeners. The group holds handles to its toggles and calls back
 * into Set for those it turns off. Toggles enter its list through Join, from SetGroup or OnCreate,
 * and are taken out by Leave.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine::ui {

void Toggle::SetIsOn(bool value) {
    Set(value, true);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
    Set(value, false);
}

void Toggle::Set(bool value, bool notify) {
    if (value == isOn) return;
    // Stored before the group is told: NotifyOn calls Set(false) on the other toggles, which skips
    // the group step below, so the calls do not bounce back here.
    isOn = value;
    UpdateGraphic();
    if (isOn)
        if (ToggleGroup* g = group.Get()) g->NotifyOn(*this, notify);
    if (!notify) return;
    const auto copy = listeners;  // a listener may add or remove listeners
    for (const auto& [id, listener] : copy) {
        try {
            listener(isOn);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown error in a toggle listener");
        }
    }
}

// True means the click was taken, even if the group kept the toggle on. allowSwitchOff is checked
// here and not in Set, so SetIsOn(false) can leave a group with none on.
bool Toggle::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    // The one toggle that is on in a group that must keep one on stays on.
    if (isOn)
        if (const ToggleGroup* g = group.Get(); g && !g->allowSwitchOff) return true;
    SetIsOn(!isOn);
    return true;
}

void Toggle::OnPointerClick(PointerEventData& /*eventData*/) {
    Click();
}

void Toggle::SetGraphic(Graphic* value) {
    graphic = value;
    UpdateGraphic();
}

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn);
}

void Toggle::SetGroup(ToggleGroup* value) {
    // Must come before the assignment, which drops the only link to the old group.
    if (ToggleGroup* old = group.Get()) old->Leave(*this);
    group = value;
    if (value) value->Join(*this);
}

std::uint64_t Toggle::AddValueListener(ValueListener listener) {
    listeners.emplace_back(++lastListenerId, std::move(listener));
    return lastListenerId;
}

void Toggle::RemoveValueListener(std::uint64_t id) {
    std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

void Toggle::OnCreate() {
    // Documents set the group before the toggle is attached; joining needs the toggle's handle.
    if (ToggleGroup* g = group.Get()) g->Join(*this);
    UpdateGraphic();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group.Get()) g->Leave(*this);
}

Toggle* ToggleGroup::GetActiveToggle() const {
    for (const auto& t : toggles)
        if (Toggle* toggle = t.Get(); toggle && toggle->GetIsOn()) return toggle;
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff() {
    for (Toggle* toggle : GetToggles()) toggle->SetIsOn(false);
}

std::vector<Toggle*> ToggleGroup::GetToggles() const {
    std::vector<Toggle*> out;
    for (const auto& t : toggles)
        if (Toggle* toggle = t.Get()) out.push_back(toggle);
    return out;
}

void ToggleGroup::Join(Toggle& toggle) {
    // Drops destroyed toggles first; one already listed is then ignored, so SetGroup followed by
    // OnCreate adds it once.
    std::erase_if(toggles, [](const Handle<Toggle>& t) { return !t; });
    if (std::any_of(toggles.begin(), toggles.end(),
                    [&](const Handle<Toggle>& t) { return t.Get() == &toggle; }))
        return;
    // The toggle that was on first keeps its place.
    if (toggle.GetIsOn() && AnyTogglesOn()) toggle.SetIsOnWithoutNotify(false);
    toggles.emplace_back(&toggle);
}

void ToggleGroup::Leave(Toggle& toggle) {
    std::erase_if(toggles, [&](const Handle<Toggle>& t) { return !t || t.Get() == &toggle; });
}

void ToggleGroup::NotifyOn(Toggle& toggle, bool notify) {
    for (Toggle* other : GetToggles())
        if (other != &toggle && other->GetIsOn()) other->Set(false, notify);
}

}  // namespace engine::ui
