#pragma once
// A world camera: perspective (vertical field of view) or orthographic, looking along its node's +z
// with +y up. Screen points are in pixels from the lower-left corner, with the view depth (distance
// along the camera's forward axis) as z. Main thread only.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"

namespace engine {

class Camera : public Component {
public:
    float GetFieldOfView() const { return fieldOfView; }
    void SetFieldOfView(float degrees);  // 0 < degrees < 180
    float GetNearClipPlane() const { return nearClip; }
    float GetFarClipPlane() const { return farClip; }
    void SetClipPlanes(float nearPlane, float farPlane);  // 0 < near < far
    bool IsOrthographic() const { return orthographic; }
    void SetOrthographic(bool value) { orthographic = value; }
    float GetOrthographicSize() const { return orthographicSize; }  // half the view height
    void SetOrthographicSize(float value);
    glm::ivec2 GetPixelSize() const { return pixelSize; }
    void SetPixelSize(glm::ivec2 value);  // both > 0
    float GetAspect() const { return float(pixelSize.x) / float(pixelSize.y); }

    // The main camera is the first active and enabled camera marked main, in order of enabling.
    bool IsMain() const { return isMain; }
    void SetMain(bool value) { isMain = value; }
    static Camera* GetMain();

    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // The inverse: screen pixels and a view depth back to the world.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    // The camera's point at `screen` and the unit direction through it.
    void ScreenPointToRay(glm::vec2 screen, glm::vec3& origin, glm::vec3& direction) const;

    glm::mat4 GetWorldToCamera() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float fieldOfView = 60.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float orthographicSize = 5.0f;
    glm::ivec2 pixelSize{1080, 1920};
    bool orthographic = false;
    bool isMain = false;
};

}  // namespace engine
