#pragma once
// Arranges the active child rect nodes of its object one after another, left to right
// (Horizontal) or top to bottom (Vertical), with padding and spacing. Children keep their own
// sizes on the stacking axis; with `controlChildSize` they are stretched over the other axis.
// The horizontal pass places x, the vertical pass y; Rebuild runs both. With centerChildren the
// stack as a whole is centred on its axis.
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"

namespace engine::ui {

class RectNode;

enum class LayoutAxis { Horizontal, Vertical };

class LayoutGroup : public Component {
public:
    LayoutAxis axis = LayoutAxis::Vertical;
    float spacing = 0.0f;
    glm::vec4 padding{0.0f};  // left, right, top, bottom
    bool controlChildSize = false;
    // Centre the row (or column) in the group instead of starting at the padding.
    bool centerChildren = false;

    // The children that take part: active scene objects with a rect node, in hierarchy order.
    std::vector<RectNode*> CollectChildren() const;
    // A rebuild runs four passes: the input (size) pass and the setting pass of each axis, the
    // horizontal ones first. Groups that place children their own way override them.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual void SetLayoutHorizontal();
    virtual void SetLayoutVertical();
    void Rebuild() {
        CalculateLayoutInputHorizontal();
        SetLayoutHorizontal();
        CalculateLayoutInputVertical();
        SetLayoutVertical();
    }
};

}  // namespace engine::ui
