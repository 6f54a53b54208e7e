/*
 * Registers tweens with Lua: functions that start them, and the handle that steers them
 * afterwards. A starter for an object builds a getter and a setter around a weak handle, passes
 * them to Tweens::To with the end value and the duration, and lets Target attach the owner and the
 * optional ease. The starters that take Lua functions skip that last step, so the script sets the
 * ease and the target itself through the returned tween.
 */
#include <functional>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tweens.h"
#include "engine/tween/UITweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/RectNode.h"

namespace engine::script::bind {

namespace {

using tween::Ease;
using tween::Tween;
using tween::Tweens;

// The tweens of a node or widget capture a weak handle (a trivially copyable 16 bytes, which the
// std::function keeps inline): starting one from Lua allocates no callback block, and the target
// set on the tween stops it before its object is gone.
Tween Target(Tween t, const Object* target, std::optional<Ease> ease) {
    // Every starter for an object passes through here, which is what lets Kill(object) find its
    // tween. A missing ease leaves the tween's own default in place.
    t.SetTarget(target);
    if (ease) t.SetEase(*ease);
    return t;
}

// Both lambdas copy the handle and look the node up on each call, so no reference to the node is
// stored between steps. They dereference the handle without a test and rely on the target set by
// Target to end the tween before the object is gone. The other starters built on a handle follow
// the same pattern.
Tween MoveTo(SceneObject& object, glm::vec3 end, float duration, std::optional<Ease> ease) {
    Handle<SceneObject> h(object);
    return Target(Tweens::To([h] { return h->GetNode().GetPosition(); },
                             [h](glm::vec3 v) { h->GetNode().SetPosition(v); }, end, duration),
                  &object, ease);
}

// Moves relative to the parent, so a parent that moves meanwhile carries the object along; MoveTo
// writes world positions instead.
Tween LocalMoveTo(SceneObject& object, glm::vec3 end, float duration, std::optional<Ease> ease) {
    Handle<SceneObject> h(object);
    return Target(Tweens::To([h] { return h->GetNode().GetLocalPosition(); },
                             [h](glm::vec3 v) { h->GetNode().SetLocalPosition(v); }, end, duration),
                  &object, ease);
}

Tween ScaleTo(SceneObject& object, glm::vec3 end, float duration, std::optional<Ease> ease) {
    Handle<SceneObject> h(object);
    return Target(Tweens::To([h] { return h->GetNode().GetLocalScale(); },
                             [h](glm::vec3 v) { h->GetNode().SetLocalScale(v); }, end, duration),
                  &object, ease);
}

// Spreads one number over the three axes: 2 becomes (2, 2, 2). An object with unequal scales
// therefore ends up equal on all axes.
Tween ScaleToUniform(SceneObject& object, float end, float duration, std::optional<Ease> ease) {
    return ScaleTo(object, glm::vec3(end), duration, ease);
}

// Local rotation by Euler angles in degrees: each angle runs from its current value to the end.
Tween RotateTo(SceneObject& object, glm::vec3 endDegrees, float duration, std::optional<Ease> ease) {
    // The node stores a quaternion while the tween runs on three angles in degrees, so the getter
    // and the setter convert in opposite directions. Running linearly from 0 to 90 about one axis,
    // the halfway step writes 45 degrees, about 0.785 radians. The start angles are computed from
    // the quaternion and may be an equivalent triple rather than the numbers a script last set.
    Handle<SceneObject> h(object);
    return Target(Tweens::To([h] { return glm::degrees(glm::eulerAngles(h->GetNode().GetLocalRotation())); },
                             [h](glm::vec3 v) { h->GetNode().SetLocalRotation(glm::quat(glm::radians(v))); },
                             endDegrees, duration),
                  &object, ease);
}

// Animates anchoredPosition, the same property that scripts see on engine.ui.RectNode. The target
// is the RectNode component and not its scene object, so Kill needs that same component to find
// the tween.
Tween AnchorMoveTo(ui::RectNode& rect, glm::vec2 end, float duration, std::optional<Ease> ease) {
    Handle<ui::RectNode> h(rect);
    return Target(Tweens::To([h] { return h->GetAnchoredPosition(); },
                             [h](glm::vec2 v) { h->SetAnchoredPosition(v); }, end, duration),
                  &rect, ease);
}

Tween SizeTo(ui::RectNode& rect, glm::vec2 end, float duration, std::optional<Ease> ease) {
    Handle<ui::RectNode> h(rect);
    return Target(Tweens::To([h] { return h->GetSizeDelta(); }, [h](glm::vec2 v) { h->SetSizeDelta(v); }, end,
                             duration),
                  &rect, ease);
}

// Runs over all four components, so alpha moves to end.w along with the colour. To keep the
// transparency, pass the current alpha as the fourth component.
Tween ColorTo(ui::Graphic& graphic, glm::vec4 end, float duration, std::optional<Ease> ease) {
    Handle<ui::Graphic> h(graphic);
    return Target(
        Tweens::To([h] { return h->GetColor(); }, [h](glm::vec4 v) { h->SetColor(v); }, end, duration),
        &graphic, ease);
}

// The tween comes ready-made from the UI tweens; Target still runs so that the graphic is the
// target and the optional ease applies, as with the starters above.
Tween FadeTo(ui::Graphic& graphic, float alpha, float duration, std::optional<Ease> ease) {
    return Target(tween::FadeTo(graphic, alpha, duration), &graphic, ease);
}

// Works on the alpha of the group component, so the colours of the graphics below it are not
// written.
Tween GroupFadeTo(ui::GroupAlpha& group, float alpha, float duration, std::optional<Ease> ease) {
    Handle<ui::GroupAlpha> h(group);
    return Target(
        Tweens::To([h] { return h->GetAlpha(); }, [h](float v) { h->SetAlpha(v); }, alpha, duration), &group,
        ease);
}

Tween ValueTo(ui::Slider& slider, float value, float duration, std::optional<Ease> ease) {
    return Target(tween::ValueTo(slider, value, duration), &slider, ease);
}

// Any value through a Lua getter and setter.
Tween NumberTo(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    return Tweens::To(std::move(getter), std::move(setter), end, duration);
}
Tween IntegerTo(std::function<int()> getter, std::function<void(int)> setter, int end, float duration) {
    return Tweens::To(std::move(getter), std::move(setter), end, duration);
}
Tween Vector2To(std::function<glm::vec2()> getter, std::function<void(glm::vec2)> setter, glm::vec2 end,
                float duration) {
    return Tweens::To(std::move(getter), std::move(setter), end, duration);
}
Tween Vector3To(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter, glm::vec3 end,
                float duration) {
    return Tweens::To(std::move(getter), std::move(setter), end, duration);
}
Tween Vector4To(std::function<glm::vec4()> getter, std::function<void(glm::vec4)> setter, glm::vec4 end,
                float duration) {
    return Tweens::To(std::move(getter), std::move(setter), end, duration);
}

// Without complete the values stay where the tweens left them. The count is converted from the
// engine's type to int for Lua.
int Kill(const Object* target, std::optional<bool> complete) {
    return static_cast<int>(Tweens::Kill(target, complete.value_or(false)));
}

// The tween's own setters answer the tween, so calls chain: t:SetEase(e):OnComplete(f).
Tween SetEase(Tween& t, Ease e) {
    return t.SetEase(e);
}
Tween OnComplete(Tween& t, std::function<void()> callback) {
    return t.OnComplete(std::move(callback));
}
Tween SetTarget(Tween& t, const Object* target) {
    return t.SetTarget(target);
}
Tween From(Tween& t) {
    return t.From();
}
// Returns nothing, unlike the setters above, so a chain of calls ends here.
void KillTween(Tween& t, std::optional<bool> complete) {
    t.Kill(complete.value_or(false));
}

}  // namespace

void BindTweens(Domain& domain) {
    domain.Enum<Ease>("engine.tween.Ease", {{"Linear", Ease::Linear},
                                            {"InQuad", Ease::InQuad},
                                            {"OutQuad", Ease::OutQuad},
                                            {"InOutQuad", Ease::InOutQuad},
                                            {"InCubic", Ease::InCubic},
                                            {"OutCubic", Ease::OutCubic},
                                            {"InOutCubic", Ease::InOutCubic},
                                            {"InSine", Ease::InSine},
                                            {"OutSine", Ease::OutSine},
                                            {"InOutSine", Ease::InOutSine},
                                            {"InBack", Ease::InBack},
                                            {"OutBack", Ease::OutBack},
                                            {"InOutBack", Ease::InOutBack}});
    // The methods are the free wrappers above, except IsActive, which needs no conversion. They
    // make optional arguments and chaining work from Lua.
    domain.Class<Tween>("engine.tween.Tween")
        .ValueType()
        .Doc("A running tween (a small handle: a finished or killed tween's calls do nothing).")
        .Method<&SetEase>("SetEase")
        .Method<&OnComplete>("OnComplete")
        .Doc("Runs after the end value is written (not on Kill without complete).")
        .Method<&SetTarget>("SetTarget")
        .Doc("Kill(target) stops it, and it stops by itself when the target is destroyed.")
        .Method<&From>("From")
        .Doc("Turns it around: the end value becomes the start and is set now.")
        .Method<&Tween::IsActive>("IsActive")
        .Method<&KillTween>("Kill")
        .Doc("Stops it; with complete the end value is written and the completion runs first.");
    // ScaleTo is one Lua name for two functions: a number goes to ScaleToUniform and a vector to
    // ScaleTo. Reserve raises a negative count to 0 before the cast, since -1 converted to
    // std::size_t would become the largest possible size.
    domain.Class<Tweens>("engine.tween.Tweens")
        .Doc(
            "Starts tweens on scaled time. The node and widget tweens target their object, so "
            "Kill(object) stops them and destroying the object ends them; `ease` defaults to Linear.")
        .Static<&MoveTo>("MoveTo")
        .Doc("World position of an object's node.")
        .Static<&LocalMoveTo>("LocalMoveTo")
        .StaticOverloads<&ScaleToUniform, &ScaleTo>("ScaleTo")
        .Doc("Local scale, to a vector or a number for all three axes.")
        .Static<&RotateTo>("RotateTo")
        .Doc("Local rotation to Euler angles in degrees.")
        .Static<&AnchorMoveTo>("AnchorMoveTo")
        .Static<&SizeTo>("SizeTo")
        .Static<&ColorTo>("ColorTo")
        .Static<&FadeTo>("FadeTo")
        .Static<&GroupFadeTo>("GroupFadeTo")
        .Static<&ValueTo>("ValueTo")
        .Static<&NumberTo>("NumberTo")
        .Doc("Any number through a getter and a setter.")
        .Static<&IntegerTo>("IntegerTo")
        .Doc("Rounded to the nearest integer each step.")
        .Static<&Vector2To>("Vector2To")
        .Static<&Vector3To>("Vector3To")
        .Static<&Vector4To>("Vector4To")
        .Static<&Kill>("Kill")
        .Doc("Stops every tween of a target; with complete they jump to their end first. Returns how many.")
        .Static("KillAll", [] { return static_cast<int>(Tweens::KillAll()); })
        .Static("ActiveCount", [] { return static_cast<int>(Tweens::ActiveCount()); })
        .Static("Reserve",
                [](int count) { Tweens::Reserve(static_cast<std::size_t>(count < 0 ? 0 : count)); });
}

}  // namespace engine::script::bind
