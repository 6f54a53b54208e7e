#pragma once
// A layout group that places its children on a circle: the first at m_StartAxis (in turns, 0 is
// straight up), each next one m_Sapce degrees further counter-clockwise, optionally turned with
// their place. With a child alignment in the middle row the fan is centred on the start angle.
// Children end up anchored at the group's centre. Main thread only.
#include <cstdint>

#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

class UICircleLayoutGroup : public engine::ui::LayoutGroup {
public:
    std::int32_t m_Radius = 165;
    float m_Sapce = 45.0f;
    float m_StartAxis = 0.0f;
    bool m_RotateChild = true;
    // Only the row matters: MiddleLeft, MiddleCenter and MiddleRight centre the fan.
    engine::ui::TextAlignment childAlignment = engine::ui::TextAlignment::UpperLeft;

    void Calcal();

    void CalculateLayoutInputVertical() override { Calcal(); }
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override {}
};
