#pragma once
// Internal to engine/core: the state behind the static facades (scenes, component list, pending
// destruction, clocks, hooks) and the one friend that may reach into objects. Other folders use the
// public headers only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Object.h"

namespace engine {
class Scene;
class SceneObject;
}  // namespace engine

namespace engine::detail {

struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> run;
    bool removed = false;
};

// A pointer kept across user callbacks together with the means to tell whether its memory still
// exists. Unlike a Handle it stays true once destruction is requested: teardown works on such objects.
struct ObjectRef {
    Object* object;
    std::uint32_t index;
    std::uint32_t generation;
    bool Alive() const { return ObjectSlots::Exists(index, generation); }
};

// The every-step passes that walk only the components overriding their call.
enum PassList : int { kPhysicsPass = 0, kFramePass = 1, kAfterFramePass = 2, kPassLists = 3 };

struct WorldState {
    WorldState() = default;
    WorldState(const WorldState&) = delete;
    WorldState& operator=(const WorldState&) = delete;
    // Objects still alive at exit unregister their components from this state as they go, so the
    // scenes must go while the component list still exists.
    ~WorldState();

    // Scenes: owned here, loaded or closing (unloaded inside a frame, freed at its end).
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<Scene*> loaded;
    std::vector<Scene*> closing;
    Scene* active = nullptr;
    Scene* survivors = nullptr;

    // Every attached component in order of addition. Passes iterate by index up to the size at the
    // start of the pass; destruction leaves a null slot that is compacted only between frames, so
    // that indices stay stable while anything iterates.
    std::vector<Component*> components;
    // Per pass (PassList), the components that may override its call, in the same relative order
    // and with the same null-slot rule; holes counts the null slots of all these lists.
    std::vector<Component*> passComponents[3];
    std::size_t holes = 0;
    // Registered components whose first-frame call is still due: the first-frame pass is skipped
    // while there are none.
    std::size_t awaitingFirstFrame = 0;

    std::vector<ObjectRef> pendingDestroy;
    std::uint64_t teardownSerial = 0;

    // >0 while a frame or a lifecycle call runs: scene unloads are then deferred to the frame's end.
    int busy = 0;
    bool inFrame = false;

    // Clocks.
    double time = 0;
    double unscaledTime = 0;
    float delta = 0;
    float unscaledDelta = 0;
    float timeScale = 1;
    std::int64_t frameCount = 0;
    double physicsAccumulator = 0;
    bool realtime = false;
    std::chrono::steady_clock::time_point frameStartReal{};

    bool focused = true;
    bool quitRequested = false;

    std::vector<std::unique_ptr<Hook>> hooks;
    HookId nextHookId = 1;
    int hookDepth = 0;
};

WorldState& State();

struct WorldAccess {
    static ObjectRef Ref(Object& o) { return {&o, o.slotIndex, o.generation}; }
    static void MarkDestroyRequested(Object& o) {
        // The name outlives the object for messages about handles that still refer to it.
        if (!o.IsDestroyed()) ObjectSlots::KeepLastName(o.slotIndex, o.generation, o.GetName());
        o.slot->state.fetch_or(ObjectSlots::kDestroyRequested, std::memory_order_relaxed);
    }

    // Lifecycle delivery.
    static void Call(Component& c, void (Component::*fn)());
    static void CallFocus(Component& c, bool focused);
    // Brings the created / enabled state in line with enabled, activation and destruction; idempotent.
    static void Reconcile(Component& c);
    // After the hierarchy activation of root may have changed: reconciles the subtree.
    static void RefreshTree(SceneObject& root);
    static bool Running(const Component& c) { return c.enableDelivered && !c.IsDestroyed(); }

    // Frame passes.
    static void PhysicsPass();
    static void FirstFramePass();
    static void FramePass() { RunningPass(kFramePass, &Component::OnFrame); }
    static void AfterFramePass() { RunningPass(kAfterFramePass, &Component::OnAfterFrame); }
    static void RunningPass(PassList list, void (Component::*fn)());
    static void FocusAll(bool focused);
    static void QuitAll();

    // Component list.
    static void Register(Component& c);
    static void Unregister(Component& c);
    static void Compact();

    // Destruction.
    static void RequestDestroy(Object& o);
    static void DestroyNow(Object& o);
    static void DestroyObjectNow(SceneObject& root);
    static void DestroyComponentNow(Component& c);
    static void DestroySceneNow(Scene& scene);
    static void FlushDestroy();

    // Scenes.
    static Scene& EnsureActiveScene();
    static Scene& CreateScene(std::string name);
    static void MoveTree(SceneObject& root, Scene& to);
    static void CollectTree(SceneObject& root, std::vector<SceneObject*>& out);

    // Validation build: walks the component list, every object's components and links, and the
    // pending destructions; aborts naming the first broken rule and the step after which it broke.
    // Free (and compiled out) otherwise.
#if ORN_VALIDATE
    static std::string FindBrokenLifecycleRule();
    static void ValidateLifecycleLists(const char* where);
#else
    static void ValidateLifecycleLists(const char*) {}
#endif
};

}  // namespace engine::detail
