#pragma once
// Puts the renderers of an effect inside a UI (particles, meshes) just above their canvas: on its
// first frame, and whenever asked, every renderer on its active subtree gets the canvas's sorting
// order plus one, or a fixed order once SetOrder was called. Main thread only.
#include <cstdint>

#include "engine/core/Component.h"

class UIEffectSort : public engine::Component {
public:
    bool IsAutoOrder = true;
    std::int32_t Order = 0;

    // Fixes the order (no longer taken from the canvas) and applies it.
    void SetOrder(std::int32_t order);
    void sort();

protected:
    void OnFirstFrame() override { sort(); }
};
