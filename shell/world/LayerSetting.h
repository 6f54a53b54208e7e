#pragma once
// The physics layers the game uses, looked up by name on every read (-1 when no layer has the name).
#include "engine/physics/Physics.h"

class LayerSetting {
public:
    static int Default() { return engine::Physics::NameToLayer("Default"); }
    static int Thing() { return engine::Physics::NameToLayer("Thing"); }
    static int Entity() { return engine::Physics::NameToLayer("Entity"); }
    static int Obstacle() { return engine::Physics::NameToLayer("Obstacle"); }
};
