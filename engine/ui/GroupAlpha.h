#pragma once
// Fades a whole subtree: every graphic below (and on) its object is drawn with its own alpha times
// the alphas of all group-alpha components above it.
#include <algorithm>

#include "engine/core/Component.h"

namespace engine::ui {

class GroupAlpha : public Component {
public:
    float GetAlpha() const { return alpha; }
    void SetAlpha(float value) { alpha = std::clamp(value, 0.0f, 1.0f); }
    // False lets pointer raycasts pass through the whole subtree (a faded-out or decorative panel).
    bool GetBlocksRaycasts() const { return blocksRaycasts; }
    void SetBlocksRaycasts(bool value) {
        if (value != blocksRaycasts) nonBlocking += value ? -1 : 1;
        blocksRaycasts = value;
    }
    // Groups alive that let raycasts through: while there are none, a raycast need not look for
    // groups at all (the common case, and the lookup is a large part of a raycast's cost).
    static int CountNonBlocking() { return nonBlocking; }

    ~GroupAlpha() override {
        if (!blocksRaycasts) --nonBlocking;
    }

private:
    static inline int nonBlocking = 0;  // main thread only, as every component
    float alpha = 1.0f;
    bool blocksRaycasts = true;
};

}  // namespace engine::ui
