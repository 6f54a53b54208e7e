/*
 * Fades out objects standing between the camera and the followed character, and restores them
 * afterwards. The frame runs as mark and sweep over transparentDic: the first pass clears each
 * entry's mark and advances its fade, the ray pass marks or adds what it hits, and the last pass
 * restores and drops what stayed unmarked. The three steps must keep that order. A test component
 * at the end wires a character to the camera rig that carries this work.
 */
#include "shell/world/TransparentRayComponent.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/QualitySettings.h"

void TransparentRayComponent::OnCreate() {
    transparentShader = engine::Shader::Find(kShaderName);
    if (!transparentShader)
        engine::Log::Error(std::string("TransparentRayComponent on \"") + GetSceneObject().GetName() +
                           "\": no shader named \"" + kShaderName + "\"; occluders keep their own shaders");
    engine::QualitySettings::SetShadows(engine::ShadowQuality::Disable);
    transparentDic.reserve(32);
    clearList.reserve(32);
}

void TransparentRayComponent::OnFrame() {
    if (!targetObject) return;
    UpdateTransparentObject();
    UpdateRayCastHit();
    RemoveUnuseTransparent();
}

void TransparentRayComponent::UpdateTransparentObject() {
    const float dt = engine::Time::GetDeltaTime();
    for (auto& [node, param] : transparentDic) {
        // Cleared here and set again by AddTransparent if a ray still hits the object in this
        // frame.
        param.isTransparent = false;
        for (auto& mats : param.materials)
            for (auto& m : mats) {
                if (!m) continue;
                const glm::vec4 c = m->GetVector("_Color").value_or(glm::vec4(1.0f));
                param.currentFadeTime += dt;
                // A fade time of 0 must not reach the division, so it goes straight to the final
                // opacity.
                const float t =
                    fadeInTime > 0 ? std::clamp(param.currentFadeTime / fadeInTime, 0.0f, 1.0f) : 1.0f;
                // Alpha runs from 1 to destTransparent: with a destination of 0.4 and t at 0.5 it
                // is 1 - 0.6 * 0.5 = 0.7.
                m->SetVector("_Color", {c.r, c.g, c.b, 1.0f + (param.destTransparent - 1.0f) * t});
            }
    }
}

void TransparentRayComponent::UpdateRayCastHit() {
    engine::Node* target = targetObject.Get();
    if (!target) return;
    const glm::vec3 aim = target->GetPosition() + glm::vec3(0, targetOffsetY, 0);
    const glm::vec3 start = GetNode().GetPosition() + glm::vec3(0, cameraOffsetY, 0);
    const float distance = glm::distance(start, aim);
    // Aim and start coincide, so there is no direction to cast along. As with the other early
    // returns here, the marks stay cleared and RemoveUnuseTransparent gives tracked objects their
    // materials back.
    if (distance < 1e-6f) return;
    const glm::vec3 n = (aim - start) / distance;
    if (RayNum <= 0) return;
    // A single ray has no spread to divide: it goes straight at the aim point.
    const float step = RayNum > 1 ? RayAngle / float(RayNum - 1) : 0.0f;
    const float half = RayNum > 1 ? RayAngle * 0.5f : 0.0f;
    // The negative default of cameraOffsetDest starts the ray 2 units behind the start point and
    // lengthens it by as much. At distance 10 the length is 10 - 1.5 + 2 = 10.5, so the middle ray
    // ends 1.5 short of the aim point.
    const float length = distance - targetOffsetDest - cameraOffsetDest;
    if (!(length > 0.0f)) return;
    for (int i = 0; i < RayNum; ++i) {
        // The fan is centred on the aim direction and turns about world z: 5 rays over 60 degrees
        // lie at -30, -15, 0, 15 and 30.
        const glm::quat turn = glm::angleAxis(glm::radians(step * float(i) - half), glm::vec3(0, 0, 1));
        const glm::vec3 r = turn * n;
        // The rays share one hit buffer, so each ray's hits are handled before the next cast
        // overwrites them.
        raycastHitCount =
            engine::Physics::RaycastNonAlloc(start + r * cameraOffsetDest, r, hits, length, cullingMask);
        for (int h = 0; h < raycastHitCount; ++h)
            if (hits[h].collider) AddTransparent(&hits[h].collider->GetNode(), start);
    }
}

void TransparentRayComponent::AddTransparent(engine::Node* hitTrans, glm::vec3 cameraPos) {
    engine::Node* target = targetObject.Get();
    if (!hitTrans || !target) return;
    // Both points get the target's height, so just the horizontal distance counts.
    const float ty = target->GetPosition().y;
    const glm::vec3 h = hitTrans->GetPosition();
    const float d = glm::distance(glm::vec3(h.x, ty, h.z), glm::vec3(cameraPos.x, ty, cameraPos.z));
    auto it = transparentDic.find(hitTrans);
    if (it == transparentDic.end()) {
        TransparentParam param;
        param.object = &hitTrans->GetSceneObject();
        engine::CollectRenderers(hitTrans->GetSceneObject(), param.renderers);
        for (engine::Renderer* r : param.renderers) {
            // Taken before the shader switch below, so that there is an authored set to give back.
            param.sharedMats.push_back(r->GetSharedMaterials());
            param.materials.push_back(r->GetMaterials());
            if (transparentShader)
                for (auto& m : param.materials.back())
                    if (m) m->SetShaderName(transparentShader->GetName());
        }
        it = transparentDic.emplace(hitTrans, std::move(param)).first;
    }
    it->second.isTransparent = true;
    // With the default arguments an object 3 units away gets (3 - 1) / 5 = 0.4, and one within 1
    // unit gets 0.
    it->second.destTransparent = std::max(0.0f, (d - distanceArgs1) / distanceArgs2);
}

void TransparentRayComponent::RemoveUnuseTransparent() {
    // Keys are collected first and erased after the loop, because erasing the current entry would
    // invalidate the loop's iterator.
    clearList.clear();
    for (auto& [node, param] : transparentDic) {
        // An occluder destroyed while tracked is dropped without touching its renderers.
        if (!param.object) {
            clearList.push_back(node);
            continue;
        }
        if (param.isTransparent) continue;
        for (std::size_t i = 0; i < param.renderers.size(); ++i)
            if (engine::Handle<engine::Renderer>(param.renderers[i]))
                param.renderers[i]->SetSharedMaterials(param.sharedMats[i]);
        clearList.push_back(node);
    }
    for (engine::Node* key : clearList) transparentDic.erase(key);
}

void TestRoleComponent::OnCreate() {
    engine::SceneObject* rig = engine::SceneObject::Find("CMFollow");
    if (!rig) {
        engine::Log::Warning("TestRoleComponent: no scene object named \"CMFollow\"");
        return;
    }
    // Existing rig components are reused, so a later character takes over the same camera instead
    // of adding a second follower.
    auto* follow = rig->GetComponent<CameraFollowComponent>();
    if (!follow) follow = rig->AddComponent<CameraFollowComponent>();
    follow->SetTarget(&GetNode());
    auto* rays = rig->GetComponent<TransparentRayComponent>();
    if (!rays) rays = rig->AddComponent<TransparentRayComponent>();
    rays->targetObject = &GetNode();
    // "ShadowManager" drives a projected shadow in the game's own content; real-time shadows are off
    // (see TransparentRayComponent), and this shell draws no shadows to follow.
}
