#pragma once
// Clips everything below its object to the object's rectangle: the renderer draws the children
// only inside it, and pointer raycasts miss children where they lie outside it (a list item
// scrolled out of view cannot be clicked). The object's own graphics are not clipped. Masks nest:
// a child is seen only inside every mask above it. Main thread only.
#include "engine/core/Component.h"

namespace engine::ui {

class RectMask : public Component {
public:
    RectMask() { ++alive; }
    ~RectMask() override { --alive; }
    RectMask(const RectMask&) = delete;
    RectMask& operator=(const RectMask&) = delete;

    // Masks alive: while there are none a raycast need not look for them.
    static int CountAlive() { return alive; }

private:
    static inline int alive = 0;  // main thread only, as every component
};

}  // namespace engine::ui
