/*
 * Binds four UI widget classes into a script domain when BindContentWidgets runs. Most members are
 * bound straight to the C++ methods and fields. The small functions before it stand in where a C++
 * signature does not suit a script: they turn the SliceCenter enum into text and unsigned listener
 * ids into signed integers. No state is kept here; what the code changes belongs to the Domain or
 * the widget it is handed.
 */
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

namespace engine::script::bind {

namespace {

using ui::NineSliceImage;
using ui::ScrollView;
using ui::SliceCenter;
using ui::Toggle;
using ui::ToggleGroup;

// Of(o) predates Get/Add and stays for the code written against it.
template <class T>
T* Of(SceneObject& o) {
    // Returns the result of GetComponent unchecked, so a null pointer is a normal outcome here,
    // and the docs of the "Of" bindings promise nil for it.
    return o.GetComponent<T>();
}

// Only Tile is tested, so any other SliceCenter value would read as "Stretch"; a new enum value
// needs its own text here and in SetCenter.
std::string GetCenter(const NineSliceImage& i) {
    return i.GetCenter() == SliceCenter::Tile ? "Tile" : "Stretch";
}

// Takes the text GetCenter returns, so a value read from one image can be written to another.
void SetCenter(NineSliceImage& i, std::string center) {
    // The comparison is exact, case included: "tile" throws, and the message quotes it. The check
    // has to come before the conversion, which tests for "Tile" alone and would silently turn any
    // misspelling into Stretch. When it throws, the image has not been touched.
    if (center != "Stretch" && center != "Tile")
        throw std::invalid_argument("SetCenter: expected \"Stretch\" or \"Tile\", got \"" + center + "\"");
    i.SetCenter(center == "Tile" ? SliceCenter::Tile : SliceCenter::Stretch);
}

// Listener ids are 64-bit counters; Lua keeps them as integers.
std::int64_t AddScrollListener(ScrollView& v, std::function<void(glm::vec2)> fn) {
    // The cast keeps all 64 bits, so the id survives the trip through Lua unchanged. An id of 5
    // stays 5; one of 2^63 or more would show up negative in a script yet still convert back to
    // the same counter value. Scripts should therefore compare ids only for equality.
    return static_cast<std::int64_t>(v.AddScrollListener(std::move(fn)));
}
void RemoveScrollListener(ScrollView& v, std::int64_t id) {
    // Undoes the cast made in AddScrollListener. A negative number is not rejected here: -1
    // arrives as 2^64 - 1 and is looked up like any other id.
    v.RemoveScrollListener(static_cast<std::uint64_t>(id));
}
std::int64_t AddValueListener(Toggle& t, std::function<void(bool)> fn) {
    // Same id round trip as for the scroll listeners, but the ids come from the toggle itself, so
    // one is only meaningful for the object that returned it.
    return static_cast<std::int64_t>(t.AddValueListener(std::move(fn)));
}
void RemoveValueListener(Toggle& t, std::int64_t id) {
    // The signed id becomes the unsigned counter again before the toggle sees it.
    t.RemoveValueListener(static_cast<std::uint64_t>(id));
}

}  // namespace

// Each class follows the same pattern: open a binder, name the base, chain the members, then pass
// the binder to GetAndAdd. A Doc call describes what was bound just before it, so a new member
// must not be inserted between an entry and its Doc. Free functions bound with Method take the
// widget as their first parameter, which is the object the script calls them on.
void BindContentWidgets(Domain& domain) {
    // The binder is kept in a variable because GetAndAdd needs it after the chain has ended.
    auto nineSlice = domain.Class<NineSliceImage>("engine.ui.NineSliceImage");
    // The base is ui::Image rather than Component as for the other three classes.
    nineSlice.Base<ui::Image>()
        .Doc(
            "An image drawn in nine slices from its sprite's border (the atlas's \"border\": left, bottom, "
            "right, top): the corners keep their size, the edges and the centre stretch or tile.")
        .Static<&Of<NineSliceImage>>("Of")
        .Doc("The object's nine-slice image, or nil.")
        .Method<&GetCenter>("GetCenter")
        .Doc("How the centre fills: \"Stretch\" or \"Tile\".")
        .Method<&SetCenter>("SetCenter")
        .Doc("\"Stretch\" or \"Tile\"; any other text raises.")
        .Property<&NineSliceImage::GetFillCenter, &NineSliceImage::SetFillCenter>("fillCenter")
        .Doc("false draws the frame only (a window over what is behind).")
        .Property<&NineSliceImage::GetAlpha, &NineSliceImage::SetAlpha>("alpha");
    GetAndAdd<NineSliceImage>(nineSlice);

    // The Field entries bind data members directly, so a script's write to them runs no ScrollView
    // code. Properties go through accessors, which matters for normalizedPosition, whose setter
    // also stops a glide. Velocity and isDragging are given a getter and no setter.
    auto scroll = domain.Class<ScrollView>("engine.ui.ScrollView");
    scroll.Base<Component>()
        .Doc("Drags its content rect node inside its viewport, with inertia once the finger lifts.")
        .Static<&Of<ScrollView>>("Of")
        .Doc("The object's scroll view, or nil.")
        .Field<&ScrollView::horizontal>("horizontal")
        .Field<&ScrollView::vertical>("vertical")
        .Field<&ScrollView::inertia>("inertia")
        .Field<&ScrollView::decelerationRate>("decelerationRate")
        .Doc("The share of the speed left after one second of gliding (0 stops at once; below 1).")
        .Property<&ScrollView::GetNormalizedPosition, &ScrollView::SetNormalizedPosition>(
            "normalizedPosition")
        .Doc(
            "Where the content is, per axis: 0 at the left (bottom) end of its travel, 1 at the right (top) "
            "end; 0 along an axis where the content is no larger than the viewport. Setting it stops any "
            "glide.")
        .Property<&ScrollView::GetContent, &ScrollView::SetContent>("content")
        .Doc("The rect node that is dragged.")
        .Property<&ScrollView::GetVelocity>("velocity")
        .Doc("Canvas units per second of the current glide (or drag).")
        .Property<&ScrollView::IsDragging>("isDragging")
        .Method<&ScrollView::StopMovement>("StopMovement")
        .Doc("Ends the glide at once.")
        .Method<&AddScrollListener>("AddScrollListener")
        .Doc("fn(normalizedPosition) whenever the content moved; returns an id for RemoveScrollListener.")
        .Method<&RemoveScrollListener>("RemoveScrollListener");
    GetAndAdd<ScrollView>(scroll);

    // allowSwitchOff is a plain field too: changing it does not by itself run any group code, so
    // the toggles stay as they are at that moment.
    auto group = domain.Class<ToggleGroup>("engine.ui.ToggleGroup");
    group.Base<Component>()
        .Doc("Keeps at most one of its toggles on.")
        .Static<&Of<ToggleGroup>>("Of")
        .Doc("The object's toggle group, or nil.")
        .Field<&ToggleGroup::allowSwitchOff>("allowSwitchOff")
        .Doc("Whether the toggle that is on may be switched off, leaving none on.")
        .Method<&ToggleGroup::GetActiveToggle>("GetActiveToggle")
        .Doc("The toggle that is on, or nil.")
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Method<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff");
    GetAndAdd<ToggleGroup>(group);

    // Scripts have two ways to set the state: assigning isOn goes through SetIsOn, while
    // SetIsOnWithoutNotify is bound separately for changes that must not call the value listeners.
    // The listener methods use the adapters so that ids cross as signed integers.
    auto toggle = domain.Class<Toggle>("engine.ui.Toggle");
    toggle.Base<Component>()
        .Doc("A switch that a tap turns on or off, alone or as one of a group.")
        .Static<&Of<Toggle>>("Of")
        .Doc("The object's toggle, or nil.")
        .Property<&Toggle::GetIsOn, &Toggle::SetIsOn>("isOn")
        .Doc("Setting it notifies the value listeners and the group.")
        .Property<&Toggle::IsInteractable, &Toggle::SetInteractable>("interactable")
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
        .Doc("Sets the state without calling the value listeners.")
        .Method<&Toggle::Click>("Click")
        .Doc(
            "What a tap does: turns the toggle over (a group may keep it on); false when it is not "
            "interactable or not active and enabled.")
        .Property<&Toggle::GetGraphic, &Toggle::SetGraphic>("graphic")
        .Doc("The check mark: enabled exactly while the toggle is on.")
        .Property<&Toggle::GetGroup, &Toggle::SetGroup>("group")
        .Doc("The group it belongs to, or nil.")
        .Method<&AddValueListener>("AddValueListener")
        .Doc("fn(isOn) after every change; returns an id for RemoveValueListener.")
        .Method<&RemoveValueListener>("RemoveValueListener")
        .Method<&Toggle::RemoveAllListeners>("RemoveAllListeners");
    GetAndAdd<Toggle>(toggle);
}

}  // namespace engine::script::bind
