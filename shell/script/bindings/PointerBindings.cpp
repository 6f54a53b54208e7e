/*
 * Binds the pointer, drag, press and layout components of the user interface to Lua, together with
 * what their callbacks need. BindPointerComponents does it in one pass over a domain: first the
 * classes with their fields and methods, then the functions that find a trigger on a scene object,
 * and last the delegate shapes and convertors for the event data types. Callbacks are exposed in
 * two ways, as fields that a script assigns or, for the long-press triggers, as Add methods that
 * append a listener.
 */
#include "shell/script/bindings/PointerBindings.h"

#include <functional>

#include "engine/script/Callback.h"
#include "engine/script/ClassBinder.h"
#include "engine/script/Domain.h"
#include "shell/script/Delegates.h"
#include "shell/ui/ContryClick.h"
#include "shell/ui/EventListener.h"
#include "shell/ui/JoystickComponent.h"
#include "shell/ui/ModelScrol.h"
#include "shell/ui/PressTriggers.h"
#include "shell/ui/RichTextAlphaUpdater.h"
#include "shell/ui/UICircleLayoutGroup.h"
#include "shell/ui/UIEffectSort.h"
#include "shell/ui/UIPolygonImage.h"

namespace Orn {

namespace PointerConvertorNames {
// These texts are the names under which the three convertors at the end of BindPointerComponents
// are registered, one for each delegate type.
inline constexpr const char* kEventBaseData = "engine.Event<BaseEventData>";
inline constexpr const char* kPointerData = "EventListener.PointerDataDelegate";
inline constexpr const char* kAxisData = "EventListener.AxisDataDelegate";
}  // namespace PointerConvertorNames

namespace {

// Returns a callback of the same type that forwards to act, for convertors whose two sides are
// identical. Forwarding keeps references intact, which matters here because the event data travels
// by reference. The wrapper is non-empty even if act is empty, and calling it would then throw
// std::bad_function_call. The unnamed namespace keeps this template private to its source file.
template <class F>
F Same(F act) {
    return [act = std::move(act)](auto&&... args) { return act(std::forward<decltype(args)>(args)...); };
}

}  // namespace

// Makes all registrations on the given domain. The Lua names repeat the C++ members letter for
// letter, unusual spellings included, so renaming one breaks the scripts that use it.
void BindPointerComponents(engine::script::Domain& domain) {
    using engine::ui::AxisEventData;
    using engine::ui::BaseEventData;
    using engine::ui::PointerEventData;
    // The cast selects the overload of Get that takes a scene object. The callbacks are bound as
    // fields, so assigning one from a script replaces what was there before instead of adding to
    // it.
    domain.Class<EventListener>("EventListener")
        .Base<engine::Component>()
        .Static<static_cast<EventListener* (*)(engine::SceneObject&)>(&EventListener::Get)>("Get")
        .Field<&EventListener::onClick>("onClick")
        .Field<&EventListener::onDown>("onDown")
        .Field<&EventListener::onEnter>("onEnter")
        .Field<&EventListener::onExit>("onExit")
        .Field<&EventListener::onUp>("onUp")
        .Field<&EventListener::onSelect>("onSelect")
        .Field<&EventListener::onUpdateSelect>("onUpdateSelect")
        .Field<&EventListener::onMove>("onMove");
    // Drag callbacks are a class of their own, separate from EventListener. Both have an onClick,
    // and each belongs to its own component. The flag isDrangTriggered is spelled differently from
    // isDragTriggered of DragDirEventTrigger.
    domain.Class<DragEventListener>("DragEventListener")
        .Base<engine::Component>()
        .Field<&DragEventListener::onDrag>("onDrag")
        .Field<&DragEventListener::onBeginDrag>("onBeginDrag")
        .Field<&DragEventListener::onEndDrag>("onEndDrag")
        .Field<&DragEventListener::onDrop>("onDrop")
        .Field<&DragEventListener::onClick>("onClick")
        .Field<&DragEventListener::isDrangTriggered>("isDrangTriggered");
    // Settings, state and callbacks are all bound as fields, so scripts can write isDrag and
    // moveDir as well as read them. The axis values are methods and are asked for at each call.
    domain.Class<JoystickComponent>("JoystickComponent")
        .Base<engine::Component>()
        .Field<&JoystickComponent::onMove>("onMove")
        .Field<&JoystickComponent::onDragState>("onDragState")
        .Field<&JoystickComponent::IsConstantSpeed>("IsConstantSpeed")
        .Field<&JoystickComponent::IsFollowMouse>("IsFollowMouse")
        .Field<&JoystickComponent::IsFixedPostion>("IsFixedPostion")
        .Field<&JoystickComponent::TouchRadius>("TouchRadius")
        .Field<&JoystickComponent::isDrag>("isDrag")
        .Method<&JoystickComponent::SetFreeAlpha>("SetFreeAlpha")
        .Method<&JoystickComponent::TouchedAxis>("TouchedAxis")
        .Doc("The knob's offset as a fraction of the radius ((0, 0) while idle).")
        .Method<&JoystickComponent::TouchedAxisNormailzed>("TouchedAxisNormailzed")
        .Field<&JoystickComponent::moveDir>("moveDir");

    // The press triggers: their parameterless events take listeners; the swipe reports a direction.
    domain.Class<DragDirEventTrigger>("DragDirEventTrigger")
        .Base<engine::Component>()
        .Field<&DragDirEventTrigger::onDrag>("onDrag")
        .Field<&DragDirEventTrigger::onClick>("onClick")
        .Field<&DragDirEventTrigger::DragMinDis>("DragMinDis")
        .Field<&DragDirEventTrigger::isDragTriggered>("isDragTriggered");
    // The thresholds are plain fields, but the onLongPress event itself is not bound; a script
    // reaches it only through the Add method.
    domain.Class<LongPressEventTrigger>("LongPressEventTrigger")
        .Base<engine::Component>()
        .Field<&LongPressEventTrigger::durationThreshold>("durationThreshold")
        .Field<&LongPressEventTrigger::moveDisCancel>("moveDisCancel")
        .Field<&LongPressEventTrigger::pressureArg>("pressureArg")
        .Method("AddLongPressListener", [](LongPressEventTrigger& t, std::function<void()> fn) {
            // Each call appends one more listener, so a script that runs its set-up twice is
            // called twice per press. No counterpart for removal is bound on this class.
            t.onLongPress.AddListener(std::move(fn));
        });
    // Four events, each with its own Add method: long press, click, down and up. As with
    // LongPressEventTrigger, the events themselves stay out of reach, so a script can add
    // listeners but not replace those already present.
    domain.Class<LongPressOrClickEventTrigger>("LongPressOrClickEventTrigger")
        .Base<engine::Component>()
        .Field<&LongPressOrClickEventTrigger::durationThreshold>("durationThreshold")
        .Field<&LongPressOrClickEventTrigger::longPressMinTime>("longPressMinTime")
        .Method("AddLongPressListener",
                [](LongPressOrClickEventTrigger& t, std::function<void()> fn) {
                    // The function is taken by value and moved in, so the event owns it from here
                    // on.
                    t.onLongPress.AddListener(std::move(fn));
                })
        .Method("AddClickListener", [](LongPressOrClickEventTrigger& t,
                                       std::function<void()> fn) { t.onClick.AddListener(std::move(fn)); })
        .Method("AddDownListener", [](LongPressOrClickEventTrigger& t,
                                      std::function<void()> fn) { t.onDown.AddListener(std::move(fn)); })
        .Method("AddUpListener", [](LongPressOrClickEventTrigger& t, std::function<void()> fn) {
            t.onUp.AddListener(std::move(fn));
        });
    // Only the two fields are bound; the rest of what a script can do with this component comes
    // from the Component base.
    domain.Class<ModelScrol>("ModelScrol")
        .Base<engine::Component>()
        .Field<&ModelScrol::Horizontal>("Horizontal")
        .Field<&ModelScrol::Vertical>("Vertical");
    // The base is LayoutGroup and not Component, so what is bound for layout groups is inherited
    // here. Calcal is offered as a method next to the fields that scripts can change.
    domain.Class<UICircleLayoutGroup>("UICircleLayoutGroup")
        .Base<engine::ui::LayoutGroup>()
        .Field<&UICircleLayoutGroup::m_Radius>("m_Radius")
        .Field<&UICircleLayoutGroup::m_Sapce>("m_Sapce")
        .Field<&UICircleLayoutGroup::m_StartAxis>("m_StartAxis")
        .Field<&UICircleLayoutGroup::m_RotateChild>("m_RotateChild")
        .Method<&UICircleLayoutGroup::Calcal>("Calcal");
    // Order can be written as a field, which runs none of the component's code, or set through
    // SetOrder, which does.
    domain.Class<UIEffectSort>("UIEffectSort")
        .Base<engine::Component>()
        .Field<&UIEffectSort::IsAutoOrder>("IsAutoOrder")
        .Field<&UIEffectSort::Order>("Order")
        .Method<&UIEffectSort::SetOrder>("SetOrder");
    domain.Class<ContryClick>("ContryClick")
        .Base<engine::Component>()
        .Field<&ContryClick::earthStartPos>("earthStartPos");
    // GetHexAlpha returns an optional in C++. The lambda turns a missing value into an empty text,
    // so scripts test for "" and not for nil.
    domain.Class<RichTextAlphaUpdater>("RichTextAlphaUpdater")
        .Base<engine::Component>()
        // The alpha the colour tags carry now, as two hex digits; empty before the first rewrite.
        .Method("GetHexAlpha",
                [](const RichTextAlphaUpdater& u) { return u.GetHexAlpha().value_or(std::string()); });
    // Derives from Image, so the image bindings apply here too. The polygon itself does not cross
    // into Lua; HasPolygon reports only whether there is one.
    domain.Class<UIPolygonImage>("UIPolygonImage")
        .Base<engine::ui::Image>()
        .Method("HasPolygon", [](const UIPolygonImage& image) { return image.Polygon() != nullptr; });
    // A trigger of a scene object by its kind, or nil.
    domain.Function("DragDirEventTrigger.Of",
                    [](engine::SceneObject& o) { return o.GetComponent<DragDirEventTrigger>(); });
    // The three Of functions differ only in the component type: each names a fixed GetComponent
    // instantiation, since a script cannot supply the template argument. Callers must check for
    // nil before they add listeners.
    domain.Function("LongPressEventTrigger.Of",
                    [](engine::SceneObject& o) { return o.GetComponent<LongPressEventTrigger>(); });
    // Looks for the combined trigger by its own type, so an object that carries only a
    // LongPressEventTrigger needs the function above.
    domain.Function("LongPressOrClickEventTrigger.Of",
                    [](engine::SceneObject& o) { return o.GetComponent<LongPressOrClickEventTrigger>(); });

    // The manager belongs to this domain, so another interpreter needs its own run of these
    // registrations.
    DelegateManager& delegates = DelegateManager::Of(domain);
    // The event data shapes are references, so a script callback works on the object the event
    // system passes and not on a copy. A callback with a new argument type needs a further line
    // here.
    delegates.RegisterMethodDelegate<BaseEventData&>();
    delegates.RegisterMethodDelegate<PointerEventData&>();
    delegates.RegisterMethodDelegate<AxisEventData&>();
    delegates.RegisterMethodDelegate<bool>();
    // The two template arguments name the source and target types, which are the same here, so
    // Same only forwards the call. The shapes above describe argument lists, whereas the
    // convertors are tied to the listener's own delegate types.
    delegates.RegisterDelegateConvertor<EventListener::BaseDataDelegate, EventListener::BaseDataDelegate>(
        PointerConvertorNames::kEventBaseData, &Same<EventListener::BaseDataDelegate>);  // 3
    // The same pattern for pointer events: delegate type, name and the instantiation of Same must
    // agree, so change them together.
    delegates
        .RegisterDelegateConvertor<EventListener::PointerDataDelegate, EventListener::PointerDataDelegate>(
            PointerConvertorNames::kPointerData, &Same<EventListener::PointerDataDelegate>);  // 4
    // Covers the callbacks that receive axis data, whose argument shape was registered above as
    // AxisEventData&.
    delegates.RegisterDelegateConvertor<EventListener::AxisDataDelegate, EventListener::AxisDataDelegate>(
        PointerConvertorNames::kAxisData, &Same<EventListener::AxisDataDelegate>);  // 5
}

}  // namespace Orn
