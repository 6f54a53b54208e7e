// Delivery of lifecycle calls and the per-frame passes.
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine::detail {

namespace {

// A faulty component must not stop the frame for everyone else: its error goes to the log.
template <class F>
void Guarded(F&& f) {
    WorldState& s = State();
    // While this count is above zero Compact does nothing, so a pass further up the stack keeps
    // its indices. Both handlers below swallow the exception, so the count comes down again.
    ++s.busy;
    try {
        f();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception("unknown exception in a lifecycle call");
    }
    --s.busy;
}

template <class F>
void EachComponentOf(SceneObject& o, F&& f) {
    // Snapshot: callbacks may add or destroy components of this very object.
    std::vector<ObjectRef> snapshot;
    snapshot.reserve(o.GetComponentCount());
    for (Component* c : o.GetComponents<Component>()) snapshot.push_back(WorldAccess::Ref(*c));
    for (const auto& ref : snapshot)
        if (ref.Alive()) f(static_cast<Component&>(*ref.object));
}

}  // namespace

// The call through the member pointer is still virtual: passing &Component::OnEnable runs the
// derived class's override.
void WorldAccess::Call(Component& c, void (Component::*fn)()) {
    Guarded([&] { (c.*fn)(); });
}

void WorldAccess::CallFocus(Component& c, bool focused) {
    Guarded([&] { c.OnFocus(focused); });
}

// Compares what the component should be with what it has been told, and delivers the missing
// calls. A disabled component on an active object gets OnCreate but no OnEnable; one on an
// inactive object gets nothing until RefreshTree comes by after activation.
void WorldAccess::Reconcile(Component& c) {
    if (c.destroyDelivered) return;
    const ObjectRef self = Ref(c);
    if (!c.created) {
        if (c.IsDestroyed() || !c.owner->IsActiveInHierarchy()) return;
        // Set before the call: SetEnabled inside OnCreate enters Reconcile again, which must not
        // deliver OnCreate twice.
        c.created = true;
        Call(c, &Component::OnCreate);
        if (!self.Alive() || c.destroyDelivered) return;
    }
    // Worked out after OnCreate, which may have disabled the component or deactivated its object.
    const bool want = !c.IsDestroyed() && c.IsActiveAndEnabled();
    if (want && !c.enableDelivered) {
        c.enableDelivered = true;
        Call(c, &Component::OnEnable);
    } else if (!want && c.enableDelivered) {
        c.enableDelivered = false;
        Call(c, &Component::OnDisable);
    }
}

void WorldAccess::RefreshTree(SceneObject& root) {
    const ObjectRef self = Ref(root);
    EachComponentOf(root, [](Component& c) { Reconcile(c); });
    if (!self.Alive()) return;
    std::vector<ObjectRef> children;
    Node& node = root.GetNode();
    // The children are read only after the object's own components had their calls, so children
    // added by those calls are included.
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        SceneObject& child = node.GetChild(i)->GetSceneObject();
        // An inactive child's subtree is inactive before and after: nothing changes below it.
        if (child.IsActiveSelf()) children.push_back(Ref(child));
    }
    for (const auto& ref : children)
        if (ref.Alive()) RefreshTree(static_cast<SceneObject&>(*ref.object));
}

void WorldAccess::PhysicsPass() {
    WorldState& s = State();
    const std::vector<Component*>& list = s.passComponents[kPhysicsPass];
    const std::size_t n = list.size();
    // Walks by index up to the size at the start: a callback that adds a component may reallocate
    // the list, and one that frees a component leaves a null slot.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // A component's physics begins after its first-frame call, so that it may set up there.
        if (c && Running(*c) && c->firstFrameDone) Call(*c, &Component::OnPhysicsStep);
    }
    ValidateLifecycleLists("a physics pass");
}

void WorldAccess::FirstFramePass() {
    WorldState& s = State();
    // The count includes registered components that are not running, so the walk is repeated each
    // frame while one of them waits.
    if (s.awaitingFirstFrame == 0) return;
    const std::size_t n = s.components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = s.components[i];
        if (c && Running(*c) && !c->firstFrameDone) {
            // Flag and count change together before the call. Unregister lowers the count only
            // while the flag is unset, so a component freed during its OnFirstFrame is not counted
            // down twice.
            c->firstFrameDone = true;
            --s.awaitingFirstFrame;
            Call(*c, &Component::OnFirstFrame);
        }
    }
    ValidateLifecycleLists("the first-frame pass");
}

void WorldAccess::RunningPass(PassList pass, void (Component::*fn)()) {
    WorldState& s = State();
    const std::vector<Component*>& list = s.passComponents[pass];
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // A component first enabled by another's OnFrame is running but has had no first frame, so
        // it waits for the next frame.
        if (c && Running(*c) && c->firstFrameDone) Call(*c, fn);
    }
    ValidateLifecycleLists("a frame pass");
}

namespace {
// Focus and quit reach every running component, whether or not it has had its first frame.
template <class F>
void EachRunning(F&& deliver) {
    WorldState& s = State();
    // These walks may run outside a frame, where nothing else holds Compact off between two calls.
    ++s.busy;
    const std::size_t n = s.components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = s.components[i];
        if (c && WorldAccess::Running(*c)) deliver(*c);
    }
    --s.busy;
}
}  // namespace

void WorldAccess::FocusAll(bool focused) {
    EachRunning([focused](Component& c) { CallFocus(c, focused); });
    ValidateLifecycleLists("a focus change");
}

void WorldAccess::QuitAll() {
    EachRunning([](Component& c) { Call(c, &Component::OnQuit); });
    ValidateLifecycleLists("the quit pass");
}

void WorldAccess::Register(Component& c) {
    WorldState& s = State();
    c.registryIndex = s.components.size();
    s.components.push_back(&c);
    if (!c.firstFrameDone) ++s.awaitingFirstFrame;
    // Bit i of the mask puts the component in list i: a mask of 5, binary 101, means lists 0 and
    // 2.
    for (int pass = 0; pass < kPassLists; ++pass) {
        if (!(c.passes & (1u << pass))) continue;
        c.passIndex[pass] = s.passComponents[pass].size();
        s.passComponents[pass].push_back(&c);
    }
}

// Empties the slots instead of erasing them, so that a pass in progress neither skips nor repeats
// a neighbour.
void WorldAccess::Unregister(Component& c) {
    WorldState& s = State();
    // A component that was never registered still has index 0, which may be another's slot, so the
    // slot must hold this very component.
    if (c.registryIndex < s.components.size() && s.components[c.registryIndex] == &c) {
        s.components[c.registryIndex] = nullptr;
        ++s.holes;
        if (!c.firstFrameDone) --s.awaitingFirstFrame;
    }
    for (int pass = 0; pass < kPassLists; ++pass) {
        std::vector<Component*>& list = s.passComponents[pass];
        if ((c.passes & (1u << pass)) && c.passIndex[pass] < list.size() && list[c.passIndex[pass]] == &c) {
            list[c.passIndex[pass]] = nullptr;
            ++s.holes;
        }
    }
}

// Closes the gaps in place and keeps the order: A, null, B becomes A, B, with B's index going from
// 2 to 1. The write position never overtakes the read position, so no unread slot is overwritten.
void WorldAccess::Compact() {
    WorldState& s = State();
    if (s.holes == 0 || s.busy > 0) return;
    std::size_t out = 0;
    for (Component* c : s.components) {
        if (!c) continue;
        c->registryIndex = out;
        s.components[out++] = c;
    }
    s.components.resize(out);
    for (int pass = 0; pass < kPassLists; ++pass) {
        std::vector<Component*>& list = s.passComponents[pass];
        out = 0;
        for (Component* c : list) {
            if (!c) continue;
            c->passIndex[pass] = out;
            list[out++] = c;
        }
        list.resize(out);
    }
    s.holes = 0;
    ValidateLifecycleLists("compacting the component list");
}

}  // namespace engine::detail
