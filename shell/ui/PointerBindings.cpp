/*
 * Exposes pointer event data, event listeners and the joystick to a script domain.
 * BindPointerComponents works through the given domain in one pass: the event data classes, then
 * the components with their callback fields, and last the delegate signatures and convertors for
 * those callbacks.
 */
#include "shell/ui/PointerBindings.h"

#include <functional>

#include "engine/script/ClassBinder.h"
#include "engine/script/Domain.h"
#include "shell/script/Delegates.h"
#include "shell/ui/EventListener.h"
#include "shell/ui/JoystickComponent.h"

namespace Orn {

namespace PointerConvertorNames {
// These names go with the convertors registered at the end of BindPointerComponents. They are
// plain strings, so the compiler does not catch a misspelling.
inline constexpr const char* kEventBaseData = "engine.Event<BaseEventData>";
inline constexpr const char* kPointerData = "EventListener.PointerDataDelegate";
inline constexpr const char* kAxisData = "EventListener.AxisDataDelegate";
}  // namespace PointerConvertorNames

namespace {

// Wraps a callable in a lambda and returns it as the same type F. No argument is converted: each
// is forwarded with its reference kind kept, so a handler taking an event by reference gets the
// caller's own object. The wrapper owns act, which is moved into it.
template <class F>
F Same(F act) {
    return [act = std::move(act)](auto&&... args) { return act(std::forward<decltype(args)>(args)...); };
}

}  // namespace

void BindPointerComponents(engine::script::Domain& domain) {
    using engine::ui::AxisEventData;
    using engine::ui::BaseEventData;
    using engine::ui::PointerEventData;
    // Bound with no fields of its own; it serves as the base that the pointer and axis classes
    // name below.
    domain.Class<BaseEventData>("engine.ui.BaseEventData");
    domain.Class<PointerEventData>("engine.ui.PointerEventData")
        .Base<BaseEventData>()
        .Field<&PointerEventData::pointerId>("pointerId")
        .Field<&PointerEventData::position>("position")
        .Field<&PointerEventData::delta>("delta")
        .Field<&PointerEventData::pressPosition>("pressPosition")
        .Field<&PointerEventData::pressure>("pressure")
        .Field<&PointerEventData::clickCount>("clickCount");
    domain.Class<AxisEventData>("engine.ui.AxisEventData")
        .Base<BaseEventData>()
        .Field<&AxisEventData::moveVector>("moveVector");

    // The cast spells out the signature of Get to bind, the one that takes a SceneObject
    // reference.
    domain.Class<EventListener>("EventListener")
        .Static<static_cast<EventListener* (*)(engine::SceneObject&)>(&EventListener::Get)>("Get")
        .Field<&EventListener::onClick>("onClick")
        .Field<&EventListener::onDown>("onDown")
        .Field<&EventListener::onEnter>("onEnter")
        .Field<&EventListener::onExit>("onExit")
        .Field<&EventListener::onUp>("onUp")
        .Field<&EventListener::onSelect>("onSelect")
        .Field<&EventListener::onUpdateSelect>("onUpdateSelect")
        .Field<&EventListener::onMove>("onMove");
    // The bound name isDrangTriggered repeats the member's spelling; changing the string changes
    // the name that scripts see.
    domain.Class<DragEventListener>("DragEventListener")
        .Field<&DragEventListener::onDrag>("onDrag")
        .Field<&DragEventListener::onBeginDrag>("onBeginDrag")
        .Field<&DragEventListener::onEndDrag>("onEndDrag")
        .Field<&DragEventListener::onDrop>("onDrop")
        .Field<&DragEventListener::onClick>("onClick")
        .Field<&DragEventListener::isDrangTriggered>("isDrangTriggered");
    // A script that writes TouchRadius must keep it above zero, because the joystick divides by it
    // every frame of a drag.
    domain.Class<JoystickComponent>("JoystickComponent")
        .Field<&JoystickComponent::onMove>("onMove")
        .Field<&JoystickComponent::onDragState>("onDragState")
        .Field<&JoystickComponent::IsConstantSpeed>("IsConstantSpeed")
        .Field<&JoystickComponent::IsFollowMouse>("IsFollowMouse")
        .Field<&JoystickComponent::IsFixedPostion>("IsFixedPostion")
        .Field<&JoystickComponent::TouchRadius>("TouchRadius")
        .Field<&JoystickComponent::isDrag>("isDrag")
        .Method<&JoystickComponent::SetFreeAlpha>("SetFreeAlpha");

    DelegateManager& delegates = DelegateManager::Of(domain);
    // Delegates are registered by argument list: one for each event data type, and bool, which
    // fits the joystick's onDragState.
    delegates.RegisterMethodDelegate<BaseEventData&>();
    delegates.RegisterMethodDelegate<PointerEventData&>();
    delegates.RegisterMethodDelegate<AxisEventData&>();
    delegates.RegisterMethodDelegate<bool>();
    // Source and target types are equal in all three convertors, so Same serves each of them.
    delegates.RegisterDelegateConvertor<EventListener::BaseDataDelegate, EventListener::BaseDataDelegate>(
        PointerConvertorNames::kEventBaseData, &Same<EventListener::BaseDataDelegate>);  // 3
    delegates
        .RegisterDelegateConvertor<EventListener::PointerDataDelegate, EventListener::PointerDataDelegate>(
            PointerConvertorNames::kPointerData, &Same<EventListener::PointerDataDelegate>);  // 4
    delegates.RegisterDelegateConvertor<EventListener::AxisDataDelegate, EventListener::AxisDataDelegate>(
        PointerConvertorNames::kAxisData, &Same<EventListener::AxisDataDelegate>);  // 5
}

}  // namespace Orn
