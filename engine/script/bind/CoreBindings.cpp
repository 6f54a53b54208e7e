/*
 * Gives Lua the scene model of objects, components and nodes, plus static access to time, the
 * device and its preferences. Plain functions adapt engine calls to shapes the typed binder can
 * take, such as optional arguments and pointer results. The component calls are raw Lua functions
 * instead, because the class they work on is a value known only at run time. They start from
 * SelfObject, which resolves the receiver, and ComponentClassArg turns a class argument into an
 * ObjectClass whose Cast picks the matching components. BindCore registers the object classes
 * first and the services after them.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/app/Device.h"
#include "engine/app/Preferences.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/script/detail/ObjectClasses.h"

namespace engine::script::bind {

namespace {

using detail::ObjectClass;

// Static-only classes of the reference.
struct Application {};

// The class argument of the generic component calls.
const ObjectClass& ComponentClassArg(lua_State* L, int index) {
    const ObjectClass* c = detail::ObjectClassAt(L, index);
    // luaL_argerror raises a Lua error and does not return, so the dereference below is reached
    // only with a component class. The flag turns away object classes that are not components.
    if (!c || !c->isComponent)
        luaL_argerror(L, index, "a component class expected (such as engine.ui.Button)");
    return *c;
}

// The components of `object` of class `c` (destroyed ones skipped), in order of addition.
template <class Visit>
void EachComponent(const SceneObject& object, const ObjectClass& c, Visit&& visit) {
    // The count is read again at each step. The visitor steers the walk: true goes on, false ends
    // it. An empty slot or a destroyed component is passed over before Cast sees it.
    for (std::size_t i = 0; i < object.GetComponentCount(); ++i) {
        Component* component = object.GetComponentAt(i);
        if (component && !component->IsDestroyed() && c.Cast(component))
            if (!visit(component)) return;
    }
}

SceneObject& SelfObject(lua_State* L) {
    // A component answers for its scene object, so both share the generic calls.
    const detail::BoxHeader* h = detail::HeaderAt(L, 1);
    // The common case, a live box tagged as exactly SceneObject, is answered from its header
    // alone. A box that fails Live goes on to the checks below instead of being dereferenced here.
    if (h && h->tag == &TagOf<SceneObject>() && detail::Live(const_cast<detail::BoxHeader*>(h)))
        return *static_cast<SceneObject*>(h->object);
    if (auto* component = static_cast<Component*>(detail::ObjectAt(L, 1, TagOf<Component>())))
        return component->GetSceneObject();
    return Stack<SceneObject>::Get(L, 1);
}

// A component found as class `c`: when that is its own class, the box is made without asking for
// its most derived one.
void PushFound(lua_State* L, Component* component, void* asClass, const ObjectClass& c, bool exact) {
    // A box under the tag of `c` needs the pointer that Cast returned, because in C++ a base-class
    // pointer may hold another address than the object it belongs to. The component itself goes
    // along as the tracked object.
    if (exact) {
        detail::PushTrackedAs(L, *c.tag, asClass, component);
    } else {
        detail::PushBorrowed(L, component);
    }
}

int GetComponent(lua_State* L) {
    return detail::Guarded(L, "GetComponent", [L] {
        SceneObject& object = SelfObject(L);
        const ObjectClass& c = ComponentClassArg(L, 2);
        // Walks the components itself rather than through EachComponent, whose visitor gets
        // neither the pointer that Cast returns nor the exact flag. PushFound needs both.
        for (std::size_t i = 0; i < object.GetComponentCount(); ++i) {
            Component* component = object.GetComponentAt(i);
            if (!component || component->IsDestroyed()) continue;
            bool exact = false;
            if (void* asClass = c.Cast(component, &exact)) {
                PushFound(L, component, asClass, c, exact);
                return 1;
            }
        }
        // Reached when no live component matches, so a miss is nil and not an error.
        lua_pushnil(L);
        return 1;
    });
}

int GetComponents(lua_State* L) {
    return detail::Guarded(L, "GetComponents", [L] {
        SceneObject& object = SelfObject(L);
        const ObjectClass& c = ComponentClassArg(L, 2);
        // The table stays below each pushed component, at -2, and lua_rawseti pops the component
        // again. Since n is raised before use, two matches land at keys 1 and 2. With no match the
        // caller gets an empty table, not nil.
        lua_newtable(L);
        lua_Integer n = 0;
        EachComponent(object, c, [&](Component* component) {
            detail::PushBorrowed(L, component);
            lua_rawseti(L, -2, ++n);
            return true;
        });
        return 1;
    });
}

// Depth first, this object first; inactive objects only with includeInactive.
Component* FindInTree(const SceneObject& object, const ObjectClass& c, bool includeInactive) {
    Component* found = nullptr;
    // Returning false ends the walk at the first match, so a component on this object wins over
    // one on a descendant.
    EachComponent(object, c, [&](Component* component) {
        found = component;
        return false;
    });
    if (found) return found;
    const Node& node = object.GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        const SceneObject& child = node.GetChild(i)->GetSceneObject();
        // IsActiveSelf is enough here: GetComponentInChildren has checked the starting object
        // through the whole hierarchy, and each level below passes this test in turn. Skipping a
        // child skips its subtree too, so an active object under an inactive one is not searched.
        if (child.IsDestroyed() || (!includeInactive && !child.IsActiveSelf())) continue;
        if ((found = FindInTree(child, c, includeInactive))) return found;
    }
    return nullptr;
}

int GetComponentInChildren(lua_State* L) {
    return detail::Guarded(L, "GetComponentInChildren", [L] {
        SceneObject& object = SelfObject(L);
        const ObjectClass& c = ComponentClassArg(L, 2);
        // A missing or nil argument reads as false, so inactive objects are left out by default.
        const bool includeInactive = lua_toboolean(L, 3) != 0;
        // FindInTree does not test the object it starts from, so that happens here. An object that
        // is active itself but sits under an inactive parent finds nothing unless includeInactive
        // is true.
        Component* found = (!includeInactive && !object.IsActiveInHierarchy())
                               ? nullptr
                               : FindInTree(object, c, includeInactive);
        detail::PushBorrowed(L, found);
        return 1;
    });
}

int AddComponent(lua_State* L) {
    return detail::Guarded(L, "AddComponent", [L] {
        SceneObject& object = SelfObject(L);
        const ObjectClass& c = ComponentClassArg(L, 2);
        // A class without an add function is refused before anything is created, with an error
        // that names the class.
        if (!c.add)
            throw std::runtime_error(std::string(c.tag->name) +
                                     " cannot be added from Lua (it is abstract or needs arguments)");
        detail::PushBorrowed(L, c.add(object));
        return 1;
    });
}

// Removes the first component of a class, or the given component; whether one was removed.
int RemoveComponent(lua_State* L) {
    return detail::Guarded(L, "RemoveComponent", [L] {
        SceneObject& object = SelfObject(L);
        Component* target = nullptr;
        // A table is read as a class, and anything else must be a component. If the object has no
        // component of that class, target stays null and the call returns false.
        if (lua_type(L, 2) == LUA_TTABLE) {
            EachComponent(object, ComponentClassArg(L, 2), [&](Component* component) {
                target = component;
                return false;
            });
        } else {
            target = &Stack<Component>::Get(L, 2);
            // A component that belongs to another object is left alone, and the caller gets false.
            if (&target->GetSceneObject() != &object) target = nullptr;
        }
        if (target) SceneObject::Destroy(target);
        lua_pushboolean(L, target != nullptr);
        return 1;
    });
}

int Exists(lua_State* L) {
    // Works on the box header without Guarded or Stack, because a destroyed object is an ordinary
    // input here. A value without a header gives false, and so does a box whose object is no
    // longer live.
    detail::BoxHeader* h = detail::HeaderAt(L, 1);
    lua_pushboolean(L, h && detail::Live(h) != nullptr);
    return 1;
}

// The first scene object of that name among the loaded scenes; optionally only below a path.
SceneObject* Find(std::string_view name) {
    return SceneObject::Find(name);
}

SceneObject* Create(std::string name, Node* parent) {
    return SceneObject::Create(std::move(name), parent);
}

// Takes the base type, so one function serves as Destroy for both engine.Object and
// engine.SceneObject.
void Destroy(Object* object) {
    SceneObject::Destroy(object);
}

std::vector<Node*> Children(const Node& node) {
    // Copies the pointers out, so reparenting a child later does not change a list already
    // returned.
    std::vector<Node*> children;
    children.reserve(node.GetChildCount());
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) children.push_back(node.GetChild(i));
    return children;
}

Node* ChildAt(const Node& node, int index) {
    // A negative index is caught before the cast: -1 as a size_t would become the largest possible
    // index.
    return index < 0 ? nullptr : node.GetChild(static_cast<std::size_t>(index));
}

void SetParent(Node& node, Node* parent, std::optional<bool> keepWorld) {
    // A left-out keepWorld counts as true, so the node stays where it is in the world unless the
    // script passes false.
    node.SetParent(parent, keepWorld.value_or(true));
}

// Forward, Up and Right turn a unit axis by the world rotation alone, so the node's scale does not
// stretch them. After a quarter turn about +y, forward is (1, 0, 0).
glm::vec3 Forward(const Node& node) {
    return node.GetRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
}
glm::vec3 Up(const Node& node) {
    return node.GetRotation() * glm::vec3(0.0f, 1.0f, 0.0f);
}
glm::vec3 Right(const Node& node) {
    return node.GetRotation() * glm::vec3(1.0f, 0.0f, 0.0f);
}

glm::vec3 EulerAngles(const Node& node) {
    // glm works in radians, hence the conversion here and in the setter. Angles may read back
    // differently from how they were set, since several triples describe one rotation: y = 120
    // comes back as about 60 on y with half turns on x and z.
    return glm::degrees(glm::eulerAngles(node.GetRotation()));
}
void SetEulerAngles(Node& node, glm::vec3 degrees) {
    node.SetRotation(glm::quat(glm::radians(degrees)));
}
glm::vec3 LocalEulerAngles(const Node& node) {
    return glm::degrees(glm::eulerAngles(node.GetLocalRotation()));
}
void SetLocalEulerAngles(Node& node, glm::vec3 degrees) {
    node.SetLocalRotation(glm::quat(glm::radians(degrees)));
}

// Turns the node's forward axis (+z) towards a world point, keeping `up` as its up where it can.
void LookAt(Node& node, glm::vec3 target, std::optional<glm::vec3> up) {
    const glm::vec3 direction = target - node.GetPosition();
    // The squared length is compared, so 1e-12 means a distance of a millionth of a unit. Closer
    // than that there is no usable direction, and normalizing a zero vector would give NaN, so the
    // node keeps its rotation.
    if (glm::dot(direction, direction) < 1e-12f) return;
    glm::vec3 u = up.value_or(glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 f = glm::normalize(direction);
    // An up parallel to the view direction leaves no sideways axis to build a rotation from. With
    // the default up, a target straight above gives a dot product of 1 and one straight below
    // gives -1, so +z takes over. The limit 0.9999 is an angle of about 0.8 degrees.
    if (std::abs(glm::dot(f, glm::normalize(u))) > 0.9999f) u = glm::vec3(0.0f, 0.0f, 1.0f);
    // The left-handed variant maps +z onto the direction, which matches Forward. The right-handed
    // one would point -z at the target.
    node.SetRotation(glm::quatLookAtLH(f, u));
}

void LookAtNode(Node& node, const Node& target, std::optional<glm::vec3> up) {
    LookAt(node, target.GetPosition(), up);
}

// Moves by a world offset, or by an offset along the node's own axes with `self`.
void Translate(Node& node, glm::vec3 offset, std::optional<bool> self) {
    // Only the rotation is applied, so scale does not change the distance. After a quarter turn
    // about +y, an offset of (0, 0, 2) with self moves the node by (2, 0, 0) in the world.
    if (self.value_or(false)) offset = node.GetRotation() * offset;
    node.SetPosition(node.GetPosition() + offset);
}
// The same with numbers: no vector is made, for per-frame movement.
void TranslateXYZ(Node& node, float x, float y, float z) {
    node.SetPosition(node.GetPosition() + glm::vec3(x, y, z));
}

void Rotate(Node& node, glm::vec3 eulerDegrees) {
    // Multiplying on the right applies the new turn in the node's own frame. The reverse order
    // would turn the node about its parent's axes.
    node.SetLocalRotation(node.GetLocalRotation() * glm::quat(glm::radians(eulerDegrees)));
}

glm::vec3 TransformPoint(const Node& node, glm::vec3 local) {
    // The fourth component of 1 lets the matrix's translation act on the point. With 0 the result
    // would be a direction that ignores the node's position.
    return glm::vec3(node.GetLocalToWorld() * glm::vec4(local, 1.0f));
}
glm::vec3 InverseTransformPoint(const Node& node, glm::vec3 world) {
    return glm::vec3(node.GetWorldToLocal() * glm::vec4(world, 1.0f));
}

SceneObject* NodeObject(const Node& node) {
    return &node.GetSceneObject();
}
Node* ObjectNode(const SceneObject& object) {
    return &object.GetNode();
}
Node* ComponentNode(const Component& component) {
    return &component.GetNode();
}
SceneObject* ComponentObject(const Component& component) {
    return &component.GetSceneObject();
}
std::string SceneName(const SceneObject& object) {
    // An object without a scene gives an empty name instead of a null dereference.
    return object.GetScene() ? object.GetScene()->GetName() : std::string();
}

Device& CurrentDevice() {
    // The check comes before Device::Current, so a script calling too early gets an error with a
    // clear message. The engine.Application functions built on this all share that behaviour.
    if (!Device::IsOpen()) throw std::runtime_error("no device is open");
    return Device::Current();
}

std::string Platform() {
    return std::string(ToString(CurrentDevice().GetPlatform()));
}

Preferences* CurrentPreferences() {
    // Unlike CurrentDevice, this does not throw when no device is open; it returns null, which the
    // caller can test for.
    return Device::IsOpen() ? &Device::Current().GetPreferences() : nullptr;
}

template <class Binder>
void GenericComponentCalls(Binder& b) {
    // The signatures are written by hand, because a raw lua_State function does not show its
    // argument types. Keep them in step with what each function reads from the stack. SelfObject
    // accepts a scene object or a component, so the same set fits both classes.
    b.RawMethod("GetComponent", &GetComponent, "(class: component class) -> component?")
        .Doc("The first component of that class (or derived from it), as its own class; nil if none.")
        .RawMethod("GetComponents", &GetComponents, "(class: component class) -> component[]")
        .RawMethod("GetComponentInChildren", &GetComponentInChildren,
                   "(class: component class, includeInactive: boolean?) -> component?")
        .Doc("This object first, then its descendants depth first.")
        .RawMethod("AddComponent", &AddComponent, "(class: component class) -> component")
        .Doc("Adds a component of a class that can be made without arguments.")
        .RawMethod("RemoveComponent", &RemoveComponent, "(class or component) -> boolean")
        .Doc("Destroys the first component of that class, or the given one of this object; whether one was.");
}

void BindObjects(Domain& domain) {
    // Object is bound before SceneObject and Component, which name it as their base.
    domain.Class<Object>("engine.Object")
        .Doc("Base of scene objects, components and assets. A destroyed object raises at its next use.")
        .Property<&Object::GetName, &Object::SetName>("name")
        .Method<&Object::IsDestroyed>("IsDestroyed")
        .Static<&Destroy>("Destroy")
        .Doc("Destroys a scene object (with its children) or a component at the end of the frame.");
    // Exists is a raw C function, so it is put into the class table by hand. lua_setfield pops the
    // function and the lua_pop removes the table, leaving the stack as it was. Describe then adds
    // the entry to the API description, which the direct table write does not touch.
    domain.PushPath("engine.Object");
    lua_pushcfunction(domain.State(), &Exists);
    lua_setfield(domain.State(), -2, "Exists");
    lua_pop(domain.State(), 1);
    domain.Api().Describe("engine.Object", "Exists", MemberKind::Static, "(object: any) -> boolean",
                          "Whether a value is an engine object that still exists; never raises.");

    // The binder is held in a variable so that GenericComponentCalls can add to it after the chain
    // ends.
    auto object = domain.Class<SceneObject>("engine.SceneObject");
    object.Base<Object>()
        .Doc("A named object of a scene: its node places it, its components give it behaviour.")
        .Static<&Find>("Find")
        .Doc("The first object of that name among the loaded scenes, inactive ones included; nil if none.")
        .Static<&Create>("Create")
        .Doc("A new active object under `parent` (a node), or a root of the active scene.")
        .Static<&Destroy>("Destroy")
        .Doc("As engine.Object.Destroy.")
        .Static<&SceneObject::DestroyImmediate>("DestroyImmediate")
        .Doc("Destroys at once; for tools and tests (hot-fix code uses engine.Object.Destroy).")
        .Static<&SceneObject::KeepAcrossScenes>("KeepAcrossScenes")
        .Method<&SceneObject::IsActiveSelf>("IsActiveSelf")
        .Method<&SceneObject::IsActiveInHierarchy>("IsActiveInHierarchy")
        .Method<&SceneObject::SetActive>("SetActive")
        .Property<&SceneObject::IsActiveSelf, &SceneObject::SetActive>("activeSelf")
        .Property<&SceneObject::GetLayer, &SceneObject::SetLayer>("layer")
        .Doc("0..31.")
        .Property<&ObjectNode>("node")
        .Method<&ObjectNode>("GetNode")
        .Property<&SceneName>("sceneName");
    GenericComponentCalls(object);

    auto component = domain.Class<Component>("engine.Component");
    component.Base<Object>()
        .Doc("A unit of behaviour on a scene object; the generic calls act on its object.")
        .Property<&ComponentObject>("sceneObject")
        .Property<&ComponentNode>("node")
        .Property<&Component::IsEnabled, &Component::SetEnabled>("enabled")
        .Method<&Component::IsActiveAndEnabled>("IsActiveAndEnabled");
    GenericComponentCalls(component);

    // Members that already fit are bound directly. The functions above step in where Lua needs an
    // optional argument, a checked index, degrees or a choice of overloads.
    domain.Class<Node>("engine.Node")
        .Doc(
            "The place of a scene object in the hierarchy and its pose. Local values are relative to the "
            "parent; "
            "world values compose every ancestor. +z is forward, +y up.")
        .Property<&Node::GetLocalPosition, &Node::SetLocalPosition>("localPosition")
        .Property<&Node::GetLocalRotation, &Node::SetLocalRotation>("localRotation")
        .Property<&Node::GetLocalScale, &Node::SetLocalScale>("localScale")
        .Property<&Node::GetPosition, &Node::SetPosition>("position")
        .Property<&Node::GetRotation, &Node::SetRotation>("rotation")
        .Property<&EulerAngles, &SetEulerAngles>("eulerAngles")
        .Doc("World rotation as Euler angles in degrees.")
        .Property<&LocalEulerAngles, &SetLocalEulerAngles>("localEulerAngles")
        .Property<&Node::GetLossyScale>("lossyScale")
        .Property<&Forward>("forward")
        .Property<&Up>("up")
        .Property<&Right>("right")
        .Property<&Node::GetParent>("parent")
        .Property<&NodeObject>("sceneObject")
        .Method<&Node::GetParent>("GetParent")
        .Method<&SetParent>("SetParent")
        .Doc("nil makes it a root; with keepWorld (default true) the world pose stays.")
        .Method<&Node::IsChildOf>("IsChildOf")
        .Method<&Node::GetChildCount>("GetChildCount")
        .Property<&Node::GetChildCount>("childCount")
        .Method<&ChildAt>("GetChild")
        .Doc("The child at a 0-based index, or nil.")
        .Method<&Children>("GetChildren")
        .Method<&Node::Find>("Find")
        .Doc("A child by name or a path \"a/b/c\" below this node; nil if none.")
        .Method<&NodeObject>("GetSceneObject")
        .Overloads<&LookAtNode, &LookAt>("LookAt")
        .Doc("Turns +z towards a world point or another node; `up` defaults to +y.")
        .Overloads<&TranslateXYZ, &Translate>("Translate")
        .Doc(
            "Moves by (x, y, z) in world space, or by a vector (along the node's own axes with self = true).")
        .Method<&Rotate>("Rotate")
        .Doc("Turns by Euler angles in degrees about the node's own axes.")
        .Method<&TransformPoint>("TransformPoint")
        .Method<&InverseTransformPoint>("InverseTransformPoint");
}

void BindServices(Domain& domain) {
    domain.Class<Time>("engine.Time")
        .Doc("The frame loop's clocks, fixed at the start of each frame.")
        .Static<&Time::GetTime>("GetTime")
        .Doc("Scaled game time in seconds.")
        .Static<&Time::GetDeltaTime>("GetDeltaTime")
        .Static<&Time::GetUnscaledTime>("GetUnscaledTime")
        .Static<&Time::GetUnscaledDeltaTime>("GetUnscaledDeltaTime")
        .Static<&Time::GetFixedDeltaTime>("GetFixedDeltaTime")
        .Static<&Time::GetTimeScale>("GetTimeScale")
        .Static<&Time::SetTimeScale>("SetTimeScale")
        .Static<&Time::GetFrameCount>("GetFrameCount")
        .Static<&Time::GetRealtimeSinceStartup>("GetRealtimeSinceStartup");

    // Application is an empty struct that only gives the static functions a class to hang on.
    // IsQuitRequested tests for a device itself, so it answers false without one, while the other
    // functions here raise.
    domain.Class<Application>("engine.Application")
        .Doc("The application and the device it runs on.")
        .Static<&Platform>("GetPlatform")
        .Doc("\"Android\", \"iOS\", ...")
        .Static("GetVersion", [] { return CurrentDevice().GetProfile().appVersion; })
        .Static("GetIdentifier", [] { return CurrentDevice().GetProfile().bundleIdentifier; })
        .Static("GetLanguage", [] { return CurrentDevice().GetProfile().language; })
        .Static("GetDeviceModel", [] { return CurrentDevice().GetProfile().model; })
        .Static("GetInternetReachability",
                [] { return std::string(ToString(CurrentDevice().GetReachability())); })
        .Static("OpenURL", [](std::string url) { CurrentDevice().OpenURL(url); })
        .Static("Quit", [] { CurrentDevice().Quit(); })
        .Static("IsQuitRequested", [] { return Device::IsOpen() && Device::Current().IsQuitRequested(); });

    // The getters take an optional fallback: without one, GetInt falls back to 0 and GetString to
    // an empty string.
    domain.Class<Preferences>("engine.Preferences")
        .Doc("The device's preferences store; Save writes it at once (it is saved at quit too).")
        .Static<&CurrentPreferences>("Current")
        .Method("GetInt", [](const Preferences& p, std::string_view key,
                             std::optional<int> fallback) { return p.GetInt(key, fallback.value_or(0)); })
        .Method("GetString",
                [](const Preferences& p, std::string_view key, std::optional<std::string> fallback) {
                    return p.GetString(key, fallback.value_or(std::string()));
                })
        .Method<&Preferences::SetInt>("SetInt")
        .Method<&Preferences::SetString>("SetString")
        .Method<&Preferences::HasKey>("HasKey")
        .Method<&Preferences::DeleteKey>("DeleteKey")
        .Method("Save", [](const Preferences& p) { p.Save(); });
}

}  // namespace

void BindCore(Domain& domain) {
    BindObjects(domain);
    BindServices(domain);
}

}  // namespace engine::script::bind
