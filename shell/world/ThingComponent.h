#pragma once
// A destructible world object: its data for the hot-fix code; HP is lowered by bullets.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"

class ThingComponent : public engine::Component {
public:
    std::int32_t HP = 0;
    std::int32_t ConfigId = 0;
    std::int32_t Type = 0;
};

// The authored spawn points of a level.
class StartPointComponent : public engine::Component {
public:
    std::vector<glm::vec3> StartPoints;
    glm::vec3 BossPoint{0.0f};
};
