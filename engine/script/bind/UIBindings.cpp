/*
 * Registers the UI with Lua: values such as rectangles and touches, pointer events, the screen,
 * and the widgets. The helpers in front turn engine data into what scripts can hold: copies for
 * touches, rectangles and hits, nil for what is absent, and small event objects that reach a
 * button or slider through a weak handle. Screen queries read the open device each time and keep
 * nothing. BindUI runs the three registration steps, with values before events and events before
 * widgets.
 */
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/app/Device.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RatioFrame.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Slider.h"
#include "engine/ui/SpriteRef.h"
#include "engine/ui/Text.h"
#include "engine/ui/Touches.h"

namespace engine::script::bind {

namespace {

using namespace engine::ui;

// An empty tag that gives engine.Screen a C++ type to register; its functions are all static and
// no object of it is needed.
struct Screen {};

// " 'Name'" of a destroyed widget, for the messages below.
template <class T>
std::string LastNamed(const Handle<T>& widget) {
    // Reads the name from the handle and not from the widget, because at this point the widget no
    // longer exists.
    return detail::QuotedName(widget.LastName());
}

// The listeners of a button's click and a slider's value, as objects a game adds functions to
// (button.onClick:AddListener(f)). They refer to their widget weakly.
struct ClickEvent {
    // The only state is this weak handle, and the listeners themselves live in the button. A
    // script may therefore store button.onClick: it does not keep the button alive, and a listener
    // added through one copy is seen through every other.
    Handle<Button> button;
    // Every method below goes through this check, so using an event after its button was destroyed
    // raises an error that names the button instead of reaching a dead object.
    Button& Widget() const {
        if (!button)
            throw std::runtime_error("engine.ui.Button" + LastNamed(button) +
                                     " was destroyed: cannot use its onClick");
        return *button;
    }
    // The function is moved into the button, which holds it from then on. No token comes back, so
    // a single listener cannot be taken off again through this event; RemoveAllListeners drops
    // them together.
    void AddListener(std::function<void()> listener) const { Widget().AddClickListener(std::move(listener)); }
    void RemoveAllListeners() const { Widget().RemoveAllListeners(); }
    int GetListenerCount() const { return static_cast<int>(Widget().GetListenerCount()); }
};

// The slider's counterpart of ClickEvent, with the same weak handle and the same error after
// destruction. Its listeners receive the new value as a float, and no listener count is offered.
struct ValueChangedEvent {
    Handle<Slider> slider;
    Slider& Widget() const {
        if (!slider)
            throw std::runtime_error("engine.ui.Slider" + LastNamed(slider) +
                                     " was destroyed: cannot use its onValueChanged");
        return *slider;
    }
    void AddListener(std::function<void(float)> listener) const {
        Widget().AddValueChangedListener(std::move(listener));
    }
    void RemoveAllListeners() const { Widget().RemoveAllListeners(); }
};

// Builds a fresh event object each time a script reads button.onClick. This costs no listeners,
// since the object holds nothing but the handle.
ClickEvent OnClick(Button& button) {
    return {&button};
}
ValueChangedEvent OnValueChanged(Slider& slider) {
    return {&slider};
}

// All four edges count as inside. A rectangle at (10, 10) of size 100 by 50 contains (110, 60) but
// not (111, 60), and two rectangles that share an edge both contain the points on it. A negative
// width or height contains nothing.
bool RectContains(const Rect& r, glm::vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}

// Without an open device the answer is a portrait screen of 1080 by 1920, so layout code still
// gets a usable size. SafeArea and Orientation build on this value and then describe that screen.
glm::ivec2 ScreenSize() {
    if (!Device::IsOpen()) return {1080, 1920};
    const DeviceProfile& p = Device::Current().GetProfile();
    return {p.screenWidth, p.screenHeight};
}

// Copies the cut-outs of the device profile into Rect values that Lua can read. No open device and
// a device without cut-outs both give an empty list, which makes SafeArea the whole screen.
std::vector<Rect> Cutouts() {
    std::vector<Rect> out;
    if (!Device::IsOpen()) return out;
    for (const CutoutRect& c : Device::Current().GetProfile().cutouts)
        out.push_back({c.x, c.y, c.width, c.height});
    return out;
}

// The screen less the bands the cut-outs take at its top and bottom edges (pixels, origin lower
// left): where content is fully visible.
Rect SafeArea() {
    // Begins with the full height and lets each cut-out narrow it from one side. On a screen of
    // 1080 by 1920, a cut-out at y 1840 with height 80 lowers top to 1840, and one at y 0 with
    // height 60 raises bottom to 60; the result is (0, 60, 1080, 1780). The width is never
    // reduced, so a cut-out in a corner costs its whole band.
    const glm::ivec2 size = ScreenSize();
    float bottom = 0.0f;
    float top = static_cast<float>(size.y);
    for (const Rect& c : Cutouts()) {
        // A cut-out whose upper edge lies above mid-height belongs to the top, and everything from
        // its lower edge upwards is given up. Otherwise it belongs to the bottom and everything
        // below its upper edge goes. Taking min and max keeps the deepest cut-out on each side,
        // whatever their order.
        if (c.y + c.height >= size.y * 0.5f && c.y > size.y * 0.5f - c.height) {
            top = std::min(top, c.y);
        } else {
            bottom = std::max(bottom, c.y + c.height);
        }
    }
    // Bands that meet or overlap would make the height negative; it stops at 0 instead.
    return {0.0f, bottom, static_cast<float>(size.x), std::max(0.0f, top - bottom)};
}

// Derived from the size and not from a sensor. A square screen counts as Portrait, because only a
// width greater than the height gives Landscape.
std::string Orientation() {
    const glm::ivec2 size = ScreenSize();
    return size.x > size.y ? "Landscape" : "Portrait";
}

// An unset reference gives an empty string rather than nil, so scripts can compare or join names
// without a test. SpriteIsSet is the way to ask whether there is a sprite.
std::string SpriteName(const SpriteRef& sprite) {
    return sprite.GetSprite() ? sprite.GetSprite()->name : std::string();
}
// The reference is tested before its atlas, and the atlas before its name, so an unset reference
// or one without an atlas ends in an empty string.
std::string SpriteAtlasName(const SpriteRef& sprite) {
    return sprite && sprite.GetAtlas() ? sprite.GetAtlas()->GetName() : std::string();
}
bool SpriteIsSet(const SpriteRef& sprite) {
    return static_cast<bool>(sprite);
}

// The sprite of an atlas by name; false (and the image unchanged) when the atlas lacks it.
bool SetSpriteByName(Image& image, std::shared_ptr<SpriteAtlas> atlas, std::string_view name) {
    // The lookup is finished and tested before the image is touched, which is what keeps the old
    // sprite when the name is missing. The atlas pointer is moved into the lookup and must not be
    // used after this line.
    SpriteRef sprite = SpriteRef::Named(std::move(atlas), name);
    if (!sprite) return false;
    image.SetSprite(std::move(sprite));
    return true;
}

int TouchCount() {
    return static_cast<int>(Touches::GetTouchCount());
}

// The index counts from 0, unlike a Lua list, so a loop runs from 0 to GetTouchCount() - 1. Any
// index outside that range gives nil rather than an error.
std::optional<Touch> TouchAt(int index) {
    const auto touches = Touches::GetTouches();
    // The negative test comes first so that the cast to an unsigned type only ever sees values it
    // can represent.
    if (index < 0 || static_cast<std::size_t>(index) >= touches.size()) return std::nullopt;
    return touches[static_cast<std::size_t>(index)];
}

// Finds a finger by its id, which is not its index. The Touch is copied out of the pointer, so
// what Lua holds does not refer to the engine's own touch data.
std::optional<Touch> FindTouch(int fingerId) {
    const Touch* t = Touches::Find(fingerId);
    return t ? std::optional<Touch>(*t) : std::nullopt;
}

// x, y (pixels) and the phase of the touch at an index, as plain numbers: reading a finger every
// frame makes no value object. Nothing when there is no such touch.
int TouchPosition(lua_State* L) {
    // Raises a Lua error when the argument is not an integer. It runs before any other local is
    // created, so an error that jumps out of this function skips no destructor.
    const lua_Integer index = luaL_checkinteger(L, 1);
    const auto touches = Touches::GetTouches();
    // Returning 0 tells Lua that there are no results, so all variables on the left of an
    // assignment become nil. With a touch present the function pushes x, y and phase in that order
    // and returns 3; the count has to match the pushes.
    if (index < 0 || static_cast<std::size_t>(index) >= touches.size()) return 0;
    const Touch& t = touches[static_cast<std::size_t>(index)];
    lua_pushnumber(L, t.position.x);
    lua_pushnumber(L, t.position.y);
    lua_pushinteger(L, static_cast<lua_Integer>(t.phase));
    return 3;
}

// Event data refers to scene objects through handles. This getter and the similar ones below
// resolve the handle when the property is read and give Lua the object itself.
SceneObject* PointerEnter(const PointerEventData& e) {
    return e.pointerEnter.Get();
}
SceneObject* PointerPress(const PointerEventData& e) {
    return e.pointerPress.Get();
}
SceneObject* PointerDrag(const PointerEventData& e) {
    return e.pointerDrag.Get();
}
SceneObject* RaycastObject(const RaycastResult& r) {
    return r.object.Get();
}
RaycastResult ScreenRaycast(glm::vec2 point) {
    return EventSystem::Raycast(point);
}

// Registers the types that scripts mostly hold as copies, then the touch and screen functions.
// Touches and Screen are made of static functions alone.
void BindValues(Domain& domain) {
    // Rect can be built from Lua, either empty or from x, y, width and height. min, max and center
    // are computed from those fields and have no setters, so a script moves a rectangle by writing
    // the fields.
    domain.Class<Rect>("engine.ui.Rect")
        .ValueType()
        .Doc("A rectangle by its lower-left corner and size (value type).")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field<&Rect::x>("x")
        .Field<&Rect::y>("y")
        .Field<&Rect::width>("width")
        .Field<&Rect::height>("height")
        .Property<&Rect::Min>("min")
        .Property<&Rect::Max>("max")
        .Property<&Rect::Center>("center")
        .Method<&RectContains>("Contains");
    // No constructor is bound; scripts get a reference from Named or from the sprite property of
    // an image. The properties have getters only, so choosing another sprite means getting another
    // reference.
    domain.Class<SpriteRef>("engine.ui.SpriteRef")
        .ValueType()
        .Doc("One sprite of an atlas, as an image shows it (value type).")
        .Property<&SpriteName>("name")
        .Property<&SpriteAtlasName>("atlasName")
        .Property<&SpriteRef::GetNativeSize>("nativeSize")
        .Method<&SpriteIsSet>("IsSet")
        .Static<&SpriteRef::Named>("Named");
    domain.Enum<TouchPhase>("engine.ui.TouchPhase", {{"Began", TouchPhase::Began},
                                                     {"Moved", TouchPhase::Moved},
                                                     {"Stationary", TouchPhase::Stationary},
                                                     {"Ended", TouchPhase::Ended},
                                                     {"Canceled", TouchPhase::Canceled}});
    domain.Class<Touch>("engine.ui.Touch")
        .ValueType()
        .Doc("One finger in this frame (value type). Positions are screen pixels, origin lower left, y up.")
        .Field<&Touch::fingerId>("fingerId")
        .Field<&Touch::position>("position")
        .Field<&Touch::deltaPosition>("deltaPosition")
        .Field<&Touch::pressure>("pressure")
        .Field<&Touch::maximumPossiblePressure>("maximumPossiblePressure")
        .Field<&Touch::phase>("phase");
    // The functions that take an index count from 0, while Find takes a finger id. To follow one
    // finger over several frames, a script keeps its id, since its index changes when an earlier
    // finger leaves the list.
    domain.Class<Touches>("engine.ui.Touches")
        .Doc("The fingers on the screen this frame, in the order they went down (ended ones for one frame).")
        .Static<&TouchCount>("GetTouchCount")
        .Static<&TouchAt>("GetTouch")
        .Doc("The touch at a 0-based index, or nil.")
        .Static<&FindTouch>("Find")
        .Doc("The touch of a finger id, or nil.")
        .Static<&Touches::GetPrimaryPosition>("GetPrimaryPosition")
        .Static<&Touches::IsPressureSupported>("IsPressureSupported");
    // TouchPosition is a raw Lua function, so there are no C++ parameter or result types to derive
    // a signature from. The signature and the text are written by hand here and have to be kept in
    // step with what the function pushes.
    domain.Api().Describe(
        "engine.ui.Touches", "GetPosition", MemberKind::Static,
        "(index: integer) -> number, number, engine.ui.TouchPhase",
        "x, y and phase of the touch at an index as numbers (nothing when absent); makes no "
        "value object, for reading a finger every frame.");
    // Puts the class table on top of the Lua stack. Pushing the function moves the table to -2,
    // lua_setfield takes the function off again, and the final pop removes the table, so the stack
    // ends at the height it began with. This comes after the class is registered.
    domain.PushPath("engine.ui.Touches");
    lua_pushcfunction(domain.State(), &TouchPosition);
    lua_setfield(domain.State(), -2, "GetPosition");
    lua_pop(domain.State(), 1);

    // Width and height call ScreenSize at the time of asking, so a script that stores them keeps
    // the old numbers if another device profile becomes current.
    domain.Class<Screen>("engine.Screen")
        .Doc("The screen in pixels, origin at the lower-left corner, y up.")
        .Static("GetWidth", [] { return ScreenSize().x; })
        .Static("GetHeight", [] { return ScreenSize().y; })
        .Static<&ScreenSize>("GetSize")
        .Static<&SafeArea>("GetSafeArea")
        .Doc("The screen less the cut-outs' bands at the top and bottom edges.")
        .Static<&Cutouts>("GetCutouts")
        .Static<&Orientation>("GetOrientation")
        .Doc("\"Portrait\" or \"Landscape\".");
}

// Registers what event handlers receive. BaseEventData comes ahead of the pointer and axis events
// that name it as their base, and RaycastResult ahead of the pointer event that has fields of that
// type.
void BindEvents(Domain& domain) {
    // Not marked as a value type, unlike the hits and touches: handlers of one event are meant to
    // see the same object, so a mark left by Use is visible to the others.
    domain.Class<BaseEventData>("engine.ui.BaseEventData")
        .Field<&BaseEventData::used>("used")
        .Method<&BaseEventData::Use>("Use");
    domain.Class<RaycastResult>("engine.ui.RaycastResult")
        .ValueType()
        .Property<&RaycastObject>("sceneObject")
        .Field<&RaycastResult::screenPosition>("screenPosition")
        .Field<&RaycastResult::depth>("depth")
        .Method<&RaycastResult::IsValid>("IsValid");
    // Because one object serves the whole press, a handler that wants to compare positions later
    // has to copy the numbers and not keep the event. The properties for the objects entered,
    // pressed and dragged have getters only, while the fields can be written.
    domain.Class<PointerEventData>("engine.ui.PointerEventData")
        .Base<BaseEventData>()
        .Doc(
            "One finger from press to release; the same object reaches every event of the press. Screen "
            "pixels, "
            "origin lower left.")
        .Field<&PointerEventData::pointerId>("pointerId")
        .Field<&PointerEventData::position>("position")
        .Field<&PointerEventData::delta>("delta")
        .Field<&PointerEventData::pressPosition>("pressPosition")
        .Field<&PointerEventData::pressure>("pressure")
        .Field<&PointerEventData::clickCount>("clickCount")
        .Field<&PointerEventData::clickTime>("clickTime")
        .Field<&PointerEventData::dragging>("dragging")
        .Property<&PointerEnter>("pointerEnter")
        .Property<&PointerPress>("pointerPress")
        .Property<&PointerDrag>("pointerDrag")
        .Field<&PointerEventData::pointerCurrentRaycast>("pointerCurrentRaycast")
        .Field<&PointerEventData::pointerPressRaycast>("pointerPressRaycast")
        .Method<&PointerEventData::IsPointerMoving>("IsPointerMoving");
    domain.Enum<MoveDirection>("engine.ui.MoveDirection", {{"Left", MoveDirection::Left},
                                                           {"Up", MoveDirection::Up},
                                                           {"Right", MoveDirection::Right},
                                                           {"Down", MoveDirection::Down},
                                                           {"None", MoveDirection::None}});
    domain.Class<AxisEventData>("engine.ui.AxisEventData")
        .Base<BaseEventData>()
        .Field<&AxisEventData::moveVector>("moveVector")
        .Field<&AxisEventData::moveDir>("moveDir");
    // Raycast takes a point in screen pixels and returns a result in every case; scripts call
    // IsValid on it to learn whether something was hit. GetCurrent gives the system whose selected
    // property holds the selection.
    domain.Class<EventSystem>("engine.ui.EventSystem")
        .Base<Component>()
        .Static<&EventSystem::GetCurrent>("GetCurrent")
        .Static<&ScreenRaycast>("Raycast")
        .Doc("The topmost raycast target under a screen point (pixels).")
        .Property<&EventSystem::GetSelected, &EventSystem::SetSelected>("selected");
}

// Registers the components of the UI. Graphic comes before Text and Image, which build on it, and
// each event type before the widget whose property returns it.
void BindWidgets(Domain& domain) {
    domain.Class<Canvas>("engine.ui.Canvas")
        .Base<Component>()
        .Doc("The root of a UI: maps its subtree (canvas units) onto the screen's pixels.")
        .Property<&Canvas::GetScreenSize, &Canvas::SetScreenSize>("screenSize")
        .Property<&Canvas::GetScaleFactor, &Canvas::SetScaleFactor>("scaleFactor")
        .Property<&Canvas::GetSortingOrder, &Canvas::SetSortingOrder>("sortingOrder")
        .Property<&Canvas::GetWorldCamera, &Canvas::SetWorldCamera>("worldCamera")
        .Method<&Canvas::Rebuild>("Rebuild");
    // The settings are plain fields, so writing them runs no code. ComputeScaleFactor and Apply
    // are separate calls that a script makes itself when it wants a change taken up at once.
    domain.Class<CanvasScaler>("engine.ui.CanvasScaler")
        .Base<Component>()
        .Field<&CanvasScaler::referenceResolution>("referenceResolution")
        .Field<&CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight")
        .Method<&CanvasScaler::ComputeScaleFactor>("ComputeScaleFactor")
        .Method<&CanvasScaler::Apply>("Apply");
    // rect is the resulting rectangle and has no setter; scripts change it through the anchors,
    // offsets, position and size. Of is overloaded in C++, so the cast selects the form that takes
    // a scene object.
    domain.Class<RectNode>("engine.ui.RectNode")
        .Base<Component>()
        .Doc("The rectangle a UI element takes in its parent's (canvas units, x right, y up).")
        .Property<&RectNode::GetAnchorMin, &RectNode::SetAnchorMin>("anchorMin")
        .Property<&RectNode::GetAnchorMax, &RectNode::SetAnchorMax>("anchorMax")
        .Property<&RectNode::GetPivot, &RectNode::SetPivot>("pivot")
        .Property<&RectNode::GetAnchoredPosition, &RectNode::SetAnchoredPosition>("anchoredPosition")
        .Property<&RectNode::GetSizeDelta, &RectNode::SetSizeDelta>("sizeDelta")
        .Property<&RectNode::GetOffsetMin, &RectNode::SetOffsetMin>("offsetMin")
        .Property<&RectNode::GetOffsetMax, &RectNode::SetOffsetMax>("offsetMax")
        .Property<&RectNode::GetRect>("rect")
        .Method<&RectNode::SetSize>("SetSize")
        .Method("SetParent",
                [](RectNode& r, Node* parent, std::optional<bool> keepWorld) {
                    // Leaving out keepWorld means true, so a script that wants the element to keep
                    // its local values under the new parent has to pass false.
                    r.SetParent(parent, keepWorld.value_or(true));
                })
        .Method<&RectNode::ApplyToNode>("ApplyToNode")
        .Static<static_cast<RectNode* (*)(const SceneObject&)>(&RectNode::Of)>("Of");
    domain.Function("engine.ui.RebuildLayout", &RebuildLayout);
    // Colour, alpha and the raycast flag are bound here once for text and images alike. A tween
    // started with ColorTo or FadeTo takes any object of this class.
    domain.Class<Graphic>("engine.ui.Graphic")
        .Base<Component>()
        .Property<&Graphic::GetColor, &Graphic::SetColor>("color")
        .Property<&Graphic::GetAlpha, &Graphic::SetAlpha>("alpha")
        .Property<&Graphic::IsRaycastTarget, &Graphic::SetRaycastTarget>("raycastTarget");
    domain.Enum<TextAlignment>("engine.ui.TextAlignment", {{"UpperLeft", TextAlignment::UpperLeft},
                                                           {"UpperCenter", TextAlignment::UpperCenter},
                                                           {"UpperRight", TextAlignment::UpperRight},
                                                           {"MiddleLeft", TextAlignment::MiddleLeft},
                                                           {"MiddleCenter", TextAlignment::MiddleCenter},
                                                           {"MiddleRight", TextAlignment::MiddleRight},
                                                           {"LowerLeft", TextAlignment::LowerLeft},
                                                           {"LowerCenter", TextAlignment::LowerCenter},
                                                           {"LowerRight", TextAlignment::LowerRight}});
    domain.Class<Text>("engine.ui.Text")
        .Base<Graphic>()
        .Property<&Text::GetText, &Text::SetText>("text")
        .Property<&Text::GetFontSize, &Text::SetFontSize>("fontSize")
        .Property<&Text::GetAlignment, &Text::SetAlignment>("alignment")
        .Property<&Text::GetWrap, &Text::SetWrap>("wrap")
        .Property<&Text::IsRichText, &Text::SetRichText>("richText")
        .Property<&Text::IsBold, &Text::SetBold>("bold");
    domain.Enum<FillMethod>("engine.ui.FillMethod", {{"Horizontal", FillMethod::Horizontal},
                                                     {"Vertical", FillMethod::Vertical},
                                                     {"Radial90", FillMethod::Radial90},
                                                     {"Radial180", FillMethod::Radial180},
                                                     {"Radial360", FillMethod::Radial360}});
    // There are two ways to change the picture: assign a SpriteRef to sprite, or call SetSprite
    // with an atlas and a name, which reports a missing name by returning false. With a fillAmount
    // of 0.25, the Horizontal method and origin 0, the left quarter of the image is drawn. The
    // meaning of fillOrigin depends on the method, so both are best set together.
    domain.Class<Image>("engine.ui.Image")
        .Base<Graphic>()
        .Property<&Image::GetFillAmount, &Image::SetFillAmount>("fillAmount")
        .Doc("The part drawn, 0 to 1 (clamped; 1, all, by default). Raycasts still hit the whole rectangle.")
        .Property<&Image::GetFillMethod, &Image::SetFillMethod>("fillMethod")
        .Doc("How a partly filled image is cut; Horizontal by default.")
        .Property<&Image::GetFillOrigin, &Image::SetFillOrigin>("fillOrigin")
        .Doc(
            "Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial90: the "
            "corner 0 lower left, 1 upper left, 2 upper right, 3 lower right. Radial180 and Radial360: the "
            "edge "
            "0 bottom, 1 left, 2 top, 3 right. Another value raises.")
        .Property<&Image::GetFillClockwise, &Image::SetFillClockwise>("fillClockwise")
        .Doc("Radial fills sweep clockwise (the default) or counter-clockwise.")
        .Property<&Image::GetSprite, &Image::SetSprite>("sprite")
        .Property<&Image::GetPreserveAspect, &Image::SetPreserveAspect>("preserveAspect")
        .Property<&Image::GetCornerRadius, &Image::SetCornerRadius>("cornerRadius")
        .Method<&Image::SetNativeSize>("SetNativeSize")
        .Method<&SetSpriteByName>("SetSprite")
        .Doc("Shows the sprite of that name from an atlas; false (image unchanged) when the atlas lacks it.");
    // A value type, so Lua holds a copy of the handle and not of the listeners. AddListener on a
    // stored copy still reaches the button.
    domain.Class<ClickEvent>("engine.ui.ClickEvent")
        .ValueType()
        .Doc("A button's click listeners: button.onClick:AddListener(function() ... end).")
        .Method<&ClickEvent::AddListener>("AddListener")
        .Method<&ClickEvent::RemoveAllListeners>("RemoveAllListeners")
        .Method<&ClickEvent::GetListenerCount>("GetListenerCount");
    // onClick has a getter only: listeners are added to the event it returns, and a function
    // cannot be assigned to the property itself.
    domain.Class<Button>("engine.ui.Button")
        .Base<Component>()
        .Property<&OnClick>("onClick")
        .Property<&Button::IsInteractable, &Button::SetInteractable>("interactable")
        .Method<&Button::Click>("Click")
        .Doc("Runs the listeners as a tap would; false when not interactable or inactive.");
    domain.Class<ValueChangedEvent>("engine.ui.ValueChangedEvent")
        .ValueType()
        .Doc("A slider's value listeners: slider.onValueChanged:AddListener(function(value) ... end).")
        .Method<&ValueChangedEvent::AddListener>("AddListener")
        .Method<&ValueChangedEvent::RemoveAllListeners>("RemoveAllListeners");
    // A script that mirrors outside state into the slider uses SetValueWithoutNotify, since
    // assigning value would call its own listeners and could start a loop. As with a button,
    // onValueChanged cannot be assigned.
    domain.Class<Slider>("engine.ui.Slider")
        .Base<Component>()
        .Property<&Slider::GetValue, &Slider::SetValue>("value")
        .Doc("0..1; listeners hear a change.")
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Property<&OnValueChanged>("onValueChanged")
        .Property<&Slider::GetFillRect, &Slider::SetFillRect>("fillRect")
        .Property<&Slider::GetHandleRect, &Slider::SetHandleRect>("handleRect");
    // GroupFadeTo of the tweens animates the alpha of this component. blocksRaycasts is a separate
    // setting, so a script that fades a group out and wants it to let touches through sets that as
    // well.
    domain.Class<GroupAlpha>("engine.ui.GroupAlpha")
        .Base<Component>()
        .Doc("Fades a whole subtree.")
        .Property<&GroupAlpha::GetAlpha, &GroupAlpha::SetAlpha>("alpha")
        .Property<&GroupAlpha::GetBlocksRaycasts, &GroupAlpha::SetBlocksRaycasts>("blocksRaycasts");
    domain.Enum<LayoutAxis>("engine.ui.LayoutAxis",
                            {{"Horizontal", LayoutAxis::Horizontal}, {"Vertical", LayoutAxis::Vertical}});
    // axis, spacing and the other settings are plain fields, and writing one moves nothing by
    // itself. After changing several, one call to Rebuild lays the children out with all of them.
    domain.Class<LayoutGroup>("engine.ui.LayoutGroup")
        .Base<Component>()
        .Doc(
            "Stacks the active child rect nodes along an axis with padding (left, right, top, bottom) and "
            "spacing.")
        .Field<&LayoutGroup::axis>("axis")
        .Field<&LayoutGroup::spacing>("spacing")
        .Field<&LayoutGroup::padding>("padding")
        .Field<&LayoutGroup::controlChildSize>("controlChildSize")
        .Field<&LayoutGroup::centerChildren>("centerChildren")
        .Method<&LayoutGroup::Rebuild>("Rebuild");
    domain.Enum<AspectMode>("engine.ui.AspectMode", {{"None", AspectMode::None},
                                                     {"WidthControlsHeight", AspectMode::WidthControlsHeight},
                                                     {"HeightControlsWidth", AspectMode::HeightControlsWidth},
                                                     {"FitInParent", AspectMode::FitInParent},
                                                     {"EnvelopeParent", AspectMode::EnvelopeParent}});
    // The mode and the ratio go through setters here, unlike the plain fields of LayoutGroup, and
    // Apply can also be called directly.
    domain.Class<RatioFrame>("engine.ui.RatioFrame")
        .Base<Component>()
        .Doc("Keeps a rect node at an aspect ratio.")
        .Property<&RatioFrame::GetAspectMode, &RatioFrame::SetAspectMode>("aspectMode")
        .Property<&RatioFrame::GetAspectRatio, &RatioFrame::SetAspectRatio>("aspectRatio")
        .Method<&RatioFrame::Apply>("Apply");
}

}  // namespace

// The single entry point for the UI bindings. Rect and SpriteRef are registered in the first step,
// before the widgets whose properties hand them to Lua.
void BindUI(Domain& domain) {
    BindValues(domain);
    BindEvents(domain);
    BindWidgets(domain);
}

}  // namespace engine::script::bind
