#pragma once
// A renderer drawn inside a UI (a particle system, a mesh): it draws after every renderer of lower
// sorting order, so an effect placed above its canvas's order shows over that canvas.
#include "engine/core/Component.h"

namespace engine::ui {

class SortedRenderer : public Component {
public:
    int GetSortingOrder() const { return sortingOrder; }
    void SetSortingOrder(int value) { sortingOrder = value; }

private:
    int sortingOrder = 0;
};

}  // namespace engine::ui
