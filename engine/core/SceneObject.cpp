/*
 * Builds scene objects, links them into the node tree and passes their components on to the
 * world's lists. Each object is held in two ways: its scene owns it in a flat list, while the
 * parent's node merely points at its node, so Create has to fill both. Destruction, scene moves
 * and lifecycle delivery are left to WorldAccess, which works on the shared State().
 */
#include "engine/core/SceneObject.h"

#include <stdexcept>

#include "engine/core/ComponentListVersion.h"
#include "engine/core/Scene.h"
#include "engine/core/detail/WorldState.h"

namespace engine {

using detail::State;
using detail::WorldAccess;

namespace {
// Starts above 0, so that 0 can mean "never looked".
std::uint64_t componentListVersion = 1;
}  // namespace

std::uint64_t ComponentListVersion() {
    return componentListVersion;
}

void detail::BumpComponentListVersion() {
    ++componentListVersion;
}

SceneObject::SceneObject(std::string name, Scene* scene)
    : Object(std::move(name)), node(std::make_unique<Node>(*this)), scene(scene) {}

SceneObject::~SceneObject() {
    // Components go first, while the object they point at is still whole.
    components.clear();
}

SceneObject* SceneObject::Create(std::string name, Node* parent) {
    // A child goes to its parent's scene, whichever scene is active, so a new object never splits
    // a tree between scenes.
    Scene& target = parent ? *parent->GetSceneObject().scene : WorldAccess::EnsureActiveScene();
    std::unique_ptr<SceneObject> made(new SceneObject(std::move(name), &target));
    SceneObject* raw = made.get();
    target.objects.push_back(std::move(made));
    if (parent) {
        raw->node->parent = parent;
        parent->children.push_back(raw->node.get());
    }
    return raw;
}

SceneObject* SceneObject::Find(std::string_view name) {
    for (Scene* scene : State().loaded)
        for (const auto& o : scene->objects)
            if (!o->IsDestroyed() && o->GetName() == name) return o.get();
    return nullptr;
}

void SceneObject::Destroy(Object* object) {
    if (object) WorldAccess::RequestDestroy(*object);
}

void SceneObject::DestroyImmediate(Object* object) {
    if (object) WorldAccess::DestroyNow(*object);
}

void SceneObject::KeepAcrossScenes(SceneObject* object) {
    if (!object || object->IsDestroyed()) return;
    // The whole tree has to move, because a child left behind would be owned by a different scene
    // than its parent.
    SceneObject* root = object;
    while (Node* p = root->node->GetParent()) root = &p->GetSceneObject();
    detail::WorldState& s = State();
    if (!s.survivors) {
        Scene& made = WorldAccess::CreateScene("KeepAcrossScenes");
        s.survivors = &made;
    }
    WorldAccess::MoveTree(*root, *s.survivors);
}

bool SceneObject::IsActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->node->parent ? &o->node->parent->GetSceneObject() : nullptr)
        if (!o->activeSelf) return false;
    return true;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    // Under an inactive parent this is false before and after, so only the flag changes and
    // nothing is delivered.
    const bool before = IsActiveInHierarchy();
    activeSelf = value;
    if (before != IsActiveInHierarchy()) WorldAccess::RefreshTree(*this);
}

void SceneObject::SetLayer(int value) {
    if (value < 0 || value > 31) throw std::out_of_range("layer must be between 0 and 31");
    layer = value;
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner = this;
    // On a destroyed object the newcomer must carry the mark before Reconcile looks at it.
    if (IsDestroyed()) WorldAccess::MarkDestroyRequested(c);
    components.push_back(std::move(component));
    detail::BumpComponentListVersion();
    // Owner, ownership and registration are in place before Reconcile, because OnCreate may
    // already look this component up.
    WorldAccess::Register(c);
    WorldAccess::Reconcile(c);
}

}  // namespace engine
