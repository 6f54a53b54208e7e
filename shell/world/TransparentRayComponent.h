#pragma once
// Keeps the followed character visible: every frame a fan of rays from the camera towards the
// character switches whatever it hits to the see-through shader, fading it to an opacity that grows
// with the occluder's horizontal distance from the camera, and gives back the authored materials
// of whatever is no longer hit. Sits on the game camera. Main thread only; the per-frame work
// allocates nothing once the occluders in view are tracked.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "shell/world/CameraFollowComponent.h"

class TransparentRayComponent : public engine::Component {
public:
    static constexpr std::size_t kHitCapacity = 24;
    static constexpr const char* kShaderName = "Custom/OcclusionTransparent";

    struct TransparentParam {
        engine::Handle<engine::SceneObject> object;  // the hit object, to drop the entry if it goes
        std::vector<engine::Renderer*> renderers;
        std::vector<engine::Renderer::Materials> materials;   // per renderer, its own instances
        std::vector<engine::Renderer::Materials> sharedMats;  // per renderer, as found
        float currentFadeTime = 0.0f;
        bool isTransparent = true;
        float destTransparent = 0.0f;
    };

    Orn::detail::NodeRef targetObject;
    float targetOffsetY = 1.5f;
    float targetOffsetDest = 1.5f;
    float cameraOffsetY = -1.0f;
    float cameraOffsetDest = -2.0f;
    float fadeInTime = 1.0f;
    std::uint32_t cullingMask = 1u;
    std::int32_t RayNum = 5;
    float RayAngle = 60.0f;
    float distanceArgs1 = 1.0f;
    float distanceArgs2 = 5.0f;
    std::unordered_map<engine::Node*, TransparentParam> transparentDic;
    std::vector<engine::Node*> clearList;
    std::int32_t raycastHitCount = 0;
    const engine::Shader* transparentShader = nullptr;

    const std::array<engine::RaycastHit, kHitCapacity>& raycastHitCach() const { return hits; }

    void UpdateTransparentObject();
    void UpdateRayCastHit();
    void AddTransparent(engine::Node* hitTrans, glm::vec3 cameraPos);
    void RemoveUnuseTransparent();

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    std::array<engine::RaycastHit, kHitCapacity> hits{};
};

// A test harness for a character: points the "CMFollow" camera rig and its occluder rays at it.
class TestRoleComponent : public engine::Component {
protected:
    void OnCreate() override;
};
