#pragma once
// The identity of anything that collides: what the hot-fix code knows it by, its side, and how hits
// treat it. Base of CharacterComponent; read by the bullet handler.
#include <cstdint>

#include "engine/core/Component.h"

class ColliderData : public engine::Component {
public:
    std::int32_t Id = 0;
    bool Invalid = false;    // hits on this object are ignored
    std::int32_t Group = 0;  // objects of the same group do not hit each other
    bool IsSuper = false;    // takes hits but is not pushed by them
};
