// Deferred and immediate destruction of scene objects, components and scenes.
#include <algorithm>

#include "engine/core/ComponentListVersion.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine::detail {

namespace {

// Callbacks run during destruction may ask for more destruction; this bound keeps an endless chain
// from hanging the frame.
constexpr int kMaxFlushRounds = 64;

// Callbacks may add or free components, which would break a walk over the list itself, so callers
// walk these references and ask each one whether it is still alive.
std::vector<ObjectRef> ComponentsOf(const std::vector<std::unique_ptr<Component>>& list) {
    std::vector<ObjectRef> refs;
    refs.reserve(list.size());
    for (const auto& c : list) refs.push_back(WorldAccess::Ref(*c));
    return refs;
}

}  // namespace

// Depth first, so a parent comes before its children. The raw pointers hold only until the next
// callback; DestroyObjectNow turns them into references before it makes any call.
void WorldAccess::CollectTree(SceneObject& root, std::vector<SceneObject*>& out) {
    out.push_back(&root);
    for (Node* child : root.node->children) CollectTree(child->owner, out);
}

// Marks at once and frees later, in FlushDestroy. An object that already counts as destroyed is
// not queued again.
void WorldAccess::RequestDestroy(Object& o) {
    if (o.IsDestroyed()) return;
    MarkDestroyRequested(o);
    if (auto* so = dynamic_cast<SceneObject*>(&o))
        for (const auto& c : so->components) MarkDestroyRequested(*c);
    // Only the object itself is queued; its components and children go with it when
    // DestroyObjectNow reaches it.
    State().pendingDestroy.push_back(Ref(o));
}

void WorldAccess::DestroyNow(Object& o) {
    if (auto* so = dynamic_cast<SceneObject*>(&o))
        DestroyObjectNow(*so);
    else if (auto* c = dynamic_cast<Component*>(&o))
        DestroyComponentNow(*c);
}

// Delivers OnDisable, then OnDestroy, then frees the component. Either callback may destroy this
// same component again, so each flag is set before its call and the component is checked
// afterwards.
void WorldAccess::DestroyComponentNow(Component& c) {
    if (c.destroyDelivered) return;
    const ObjectRef self = Ref(c);
    MarkDestroyRequested(c);
    if (c.enableDelivered) {
        c.enableDelivered = false;
        Call(c, &Component::OnDisable);
        // A nested destruction from inside OnDisable has already done the rest.
        if (!self.Alive() || c.destroyDelivered) return;
    }
    c.destroyDelivered = true;
    if (c.created) Call(c, &Component::OnDestroy);
    if (!self.Alive()) return;
    SceneObject& owner = *c.owner;
    if (owner.teardownId != 0) return;  // the owner's teardown frees it with the object
    auto& list = owner.components;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        // Taken out of the list before it dies: the list is closed up and the version bumped by
        // the time the destructor runs at the end of this block.
        std::unique_ptr<Component> doomed = std::move(*it);
        list.erase(it);
        BumpComponentListVersion();
    }
    ValidateLifecycleLists("destroying a component");
}

// Tears down a whole tree in steps: stamp every object with this teardown's id, disable all,
// destroy all, cut the links, then free. The id tells this teardown's objects from survivors and
// from those of another teardown still on the stack.
void WorldAccess::DestroyObjectNow(SceneObject& root) {
    if (root.teardownId != 0) return;  // already being torn down further up the stack
    WorldState& s = State();
    const std::uint64_t id = ++s.teardownSerial;

    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    std::vector<ObjectRef> objects;
    for (SceneObject* o : tree) {
        // Belongs to a teardown further up the stack, which will free it. If teardown 1 of a child
        // destroys the parent from a callback, teardown 2 skips the child here and later makes it
        // a root.
        if (o->teardownId != 0) continue;
        // Stamped before any callback runs, so that a nested destruction of an object in this tree
        // returns at once, and one of its components gets its calls but is left for this teardown
        // to free.
        o->teardownId = id;
        MarkDestroyRequested(*o);
        for (const auto& c : o->components) MarkDestroyRequested(*c);
        objects.push_back(Ref(*o));
    }

    // Every component of the tree is disabled before any is destroyed, parents before children.
    for (const auto& ref : objects) {
        if (!ref.Alive()) continue;
        auto& o = static_cast<SceneObject&>(*ref.object);
        for (const auto& cref : ComponentsOf(o.components)) {
            auto& c = static_cast<Component&>(*cref.object);
            if (cref.Alive() && c.enableDelivered) {
                c.enableDelivered = false;
                Call(c, &Component::OnDisable);
            }
        }
    }
    for (const auto& ref : objects) {
        if (!ref.Alive()) continue;
        auto& o = static_cast<SceneObject&>(*ref.object);
        for (const auto& cref : ComponentsOf(o.components)) {
            auto& c = static_cast<Component&>(*cref.object);
            // A component that a callback destroyed directly has had its OnDestroy by now and is
            // skipped.
            if (cref.Alive() && !c.destroyDelivered) {
                c.destroyDelivered = true;
                if (c.created) Call(c, &Component::OnDestroy);
            }
        }
    }

    // Callbacks may have added objects below the root; they go too, without calls of their own
    // beyond what they already had.
    if (!Ref(root).Alive()) return;
    tree.clear();
    CollectTree(root, tree);
    for (SceneObject* o : tree)
        if (o->teardownId == 0) {
            o->teardownId = id;
            MarkDestroyRequested(*o);
            objects.push_back(Ref(*o));
        }

    // Cut the links to everything that stays: a surviving parent forgets the object, a surviving
    // child (moved below the tree during the callbacks) becomes a root.
    std::vector<Scene*> touched;
    for (const auto& ref : objects) {
        if (!ref.Alive()) continue;
        auto& o = static_cast<SceneObject&>(*ref.object);
        Node& node = *o.node;
        if (node.parent && node.parent->owner.teardownId != id) {
            auto& siblings = node.parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), &node), siblings.end());
            node.parent = nullptr;
        }
        for (Node* child : node.children)
            if (child->owner.teardownId != id) child->parent = nullptr;
        // Callbacks may leave objects in more than one scene; each scene's list is swept once.
        if (std::find(touched.begin(), touched.end(), o.scene) == touched.end()) touched.push_back(o.scene);
    }
    std::vector<std::unique_ptr<SceneObject>> doomed;
    for (Scene* scene : touched) {
        auto& list = scene->objects;
        // Moves this teardown's objects to the back and keeps the survivors in their order.
        auto keep = std::stable_partition(list.begin(), list.end(),
                                          [&](const auto& p) { return p->teardownId != id; });
        std::move(keep, list.end(), std::back_inserter(doomed));
        list.erase(keep, list.end());
    }
    // Freed only now, when no surviving parent and no scene list points at these objects any more.
    // Their components leave the world's lists through their own destructors.
    doomed.clear();
    ValidateLifecycleLists("destroying an object tree");
}

// Destroys the scene's roots, each with its tree, in rounds because callbacks may add new objects,
// then removes every pointer the world state holds to the scene.
void WorldAccess::DestroySceneNow(Scene& scene) {
    WorldState& s = State();
    for (int round = 0; round < kMaxFlushRounds && !scene.objects.empty(); ++round) {
        std::vector<ObjectRef> roots;
        for (const auto& o : scene.objects)
            if (!o->node->parent && o->teardownId == 0) roots.push_back(Ref(*o));
        // What is left has a parent or is in a teardown further up the stack, so another round
        // would get no further.
        if (roots.empty()) break;
        for (const auto& ref : roots)
            if (ref.Alive()) DestroyObjectNow(static_cast<SceneObject&>(*ref.object));
    }
    if (!scene.objects.empty()) Log::Error("scene \"" + scene.name + "\" kept objects while being unloaded");
    std::erase(s.loaded, &scene);
    std::erase(s.closing, &scene);
    if (s.active == &scene) s.active = nullptr;
    if (s.survivors == &scene) s.survivors = nullptr;
    // Comes last, because erasing this entry may end the scene's life and the raw pointers to it
    // must be gone by then.
    std::erase_if(s.scenes, [&](const auto& p) { return p.get() == &scene; });
}

void WorldAccess::FlushDestroy() {
    WorldState& s = State();
    for (int round = 0; round < kMaxFlushRounds; ++round) {
        if (s.pendingDestroy.empty() && s.closing.empty()) {
            ValidateLifecycleLists("the deferred destruction");
            return;
        }
        std::vector<ObjectRef> batch;
        // Requests made by the callbacks below land in the emptied list and are handled in the
        // next round, not in the batch being walked.
        batch.swap(s.pendingDestroy);
        for (const auto& ref : batch)
            if (ref.Alive()) DestroyNow(*ref.object);
        // A copy, since DestroySceneNow erases the scene from the closing list.
        std::vector<Scene*> scenes = s.closing;
        for (Scene* scene : scenes) DestroySceneNow(*scene);
    }
    Log::Error("destruction keeps requesting more destruction; the rest waits for the next frame");
    ValidateLifecycleLists("the deferred destruction");
}

}  // namespace engine::detail
