#pragma once
// Components that keep cameras, billboards and UI labels attached to things in the world.
// Main thread only. Nodes are kept as handles of their scene objects: a destroyed target reads as
// none and the component waits for a new one.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"

namespace Orn::detail {
// A node reference that turns null when its scene object goes.
class NodeRef {
public:
    NodeRef() = default;
    NodeRef(engine::Node* node) : object(node ? &node->GetSceneObject() : nullptr) {}  // NOLINT
    engine::Node* Get() const { return object ? &object->GetNode() : nullptr; }
    explicit operator bool() const { return static_cast<bool>(object); }
    engine::Node* operator->() const { return Get(); }

private:
    engine::Handle<engine::SceneObject> object;
};
}  // namespace Orn::detail

// A damped camera that trails its target along world z with a sideways look-ahead in x.
class CameraFollowComponent : public engine::Component {
public:
    Orn::detail::NodeRef target;
    float damping = 0.3f;
    float lookAheadFactor = 0.0f;
    float lookAheadReturnSpeed = 0.5f;
    float lookAheadMoveThreshold = 0.1f;
    float offset = -10.0f;
    glm::vec3 m_LastTargetPosition{0.0f};
    glm::vec3 m_CurrentVelocity{0.0f};
    glm::vec3 m_LookAheadPos{0.0f};

    // Glides (no jump) to the new target; the look-ahead measures from the old target's position,
    // or from the new one's when none was followed.
    void SetTarget(engine::Node* _target);

protected:
    void OnCreate() override;
    void OnFrame() override;
};

// Turns its node so that its forward axis points at `target` (the main camera when IsLootAtMain).
class LookAtCamera : public engine::Component {
public:
    Orn::detail::NodeRef target;
    bool IsLootAtMain = false;

protected:
    void OnCreate() override;
    void OnFrame() override;
};

// Keeps the main camera's world rotation.
class LookCamera : public engine::Component {
protected:
    void OnFrame() override;
};

// Keeps a fixed world orientation whatever the parent does.
class LookRotation : public engine::Component {
public:
    glm::vec3 Forward{0.0f, 0.0f, -90.0f};
    glm::vec3 Upwards{1.0f, 0.0f, 0.0f};

protected:
    void OnFrame() override;
};

// A UI element (a name plate, a hit number) that tracks a world object on screen.
class UIFollowTarget : public engine::Component {
public:
    static constexpr float kFollowRate = 10.0f;

    Orn::detail::NodeRef Target;
    glm::vec3 OffSet{0.0f};
    engine::Handle<engine::Component> owner;  // the own rect node
    engine::Handle<engine::Camera> mainCamera;
    engine::Handle<engine::Camera> uiCamera;
    glm::vec2 pos{0.0f};

    // Jumps to the new target's place at once.
    void SetTarget(engine::Node* target);
    // Takes the current main camera (after a scene change replaced it).
    void ResetMainCamera();

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    // False when there is nothing to project with (no target, camera or rect).
    bool Project();
};
