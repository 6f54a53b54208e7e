#pragma once
// A unit of behaviour attached to a scene object. The scene object owns it (unique ownership);
// it is made with SceneObject::AddComponent and ends with SceneObject::Destroy / DestroyImmediate.
// Main thread only.
//
// Lifecycle calls, each delivered by the engine (never call them yourself):
//   OnCreate      once, when added to an object that is active in the hierarchy, else on the
//                 object's first activation. Delivered even when the component is disabled.
//   OnEnable      whenever it becomes active and enabled (after OnCreate the first time).
//   OnDisable     whenever it stops being active and enabled, and before OnDestroy.
//   OnFirstFrame  once, in the frame loop's first-frame pass, before its first OnFrame. A component
//                 added during a pass gets it in the next first-frame pass, never mid-pass.
//   OnFrame       every frame while active and enabled.
//   OnAfterFrame  every frame, after every component's OnFrame.
//   OnPhysicsStep every fixed step (Time::GetFixedDeltaTime()), only after OnFirstFrame.
//   OnDestroy     once, on destruction, if OnCreate was delivered.
//   OnFocus       when the application gains or loses focus (active and enabled components).
//   OnQuit        once, when quit is requested (active and enabled components).
// An exception leaving a lifecycle call is written to the log as an exception entry and does not
// stop the pass. The constructor runs before the component is attached: GetSceneObject() is only
// valid from OnCreate on.
#include <cstddef>
#include <cstdint>

#include "engine/core/Object.h"

namespace engine {

class SceneObject;
class Node;

class Component : public Object {
public:
    ~Component() override;

    const std::string& GetName() const override;
    void SetName(std::string value) override;

    SceneObject& GetSceneObject() const { return *owner; }
    Node& GetNode() const;

    bool IsEnabled() const { return enabled; }
    // Delivers OnEnable / OnDisable at once when the active-and-enabled state changes.
    void SetEnabled(bool value);
    // Enabled, and its scene object is active in the hierarchy.
    bool IsActiveAndEnabled() const;

protected:
    Component() = default;

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnAfterFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnDestroy() {}
    virtual void OnFocus(bool /*focused*/) {}
    virtual void OnQuit() {}

private:
    friend struct detail::WorldAccess;
    friend class SceneObject;

    SceneObject* owner = nullptr;
    std::size_t registryIndex = 0;  // slot in the world's component list
    // Most components keep some of the empty every-step calls (physics step, frame, after frame);
    // each pass walks only the components that may override its call, so the rest cost it nothing.
    // Bit i stands for pass list i (detail::PassList); set before the component is registered.
    std::uint8_t passes = 0xff;
    std::size_t passIndex[3] = {};  // slots in the world's pass lists, for the passes it is in
    bool enabled = true;
    bool created = false;          // OnCreate delivered
    bool enableDelivered = false;  // OnEnable delivered and not yet matched by OnDisable
    bool firstFrameDone = false;
    bool destroyDelivered = false;  // OnDestroy delivered (or skipped): teardown has begun
};

}  // namespace engine
