#pragma once
// A globe of level markers: the markers are the direct children of the globe, hidden on creation;
// on its first frame the camera glides to its start place, and after every frame only the markers
// that face the camera (within 15 degrees of the camera's bearing around the globe's centre, in
// the horizontal plane) are active. Main thread only.
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

class ContryClick : public engine::Component {
public:
    static constexpr float kVisibleDegrees = 15.0f;

    glm::vec3 earthStartPos{0.0f, 4.04f, -8.67f};
    // The camera's object; its node moves and is watched. Nothing happens without one.
    engine::Handle<engine::SceneObject> cam;
    std::vector<engine::Handle<engine::SceneObject>> levelList;

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
    void OnAfterFrame() override;
};
