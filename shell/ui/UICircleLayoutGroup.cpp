/*
 * Places the collected children on a circle around the group's centre. All the work happens in
 * Calcal, run from the vertical input pass; both SetLayout passes are empty.
 */
#include "shell/ui/UICircleLayoutGroup.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"
#include "engine/ui/RectNode.h"

void UICircleLayoutGroup::Calcal() {
    const std::vector<engine::ui::RectNode*> children = CollectChildren();
    const auto n = static_cast<float>(children.size());
    float a = m_StartAxis;
    const int alignment = static_cast<int>(childAlignment);
    // Values 3 to 5 are the middle row. Three children 45 degrees apart move the start back by
    // 0.125 turns, to -45, 0 and 45 degrees around a zero start axis.
    if (alignment >= 3 && alignment <= 5) a += m_Sapce * (n - 1) / -360.0f * 0.5f;
    const float start = a * 360.0f;
    const auto radius = static_cast<float>(m_Radius);
    for (std::size_t i = 0; i < children.size(); ++i) {
        engine::ui::RectNode& child = *children[i];
        const float step = m_Sapce * static_cast<float>(i);
        const float theta = glm::radians(start + step);
        child.SetAnchoredPosition({-radius * std::sin(theta), radius * std::cos(theta)});
        if (m_RotateChild)
            child.GetNode().SetLocalRotation(glm::angleAxis(glm::radians(step - start), glm::vec3(0, 0, 1)));
    }
    for (engine::ui::RectNode* child : children) {
        child->SetAnchorMin({0.5f, 0.5f});
        child->SetAnchorMax({0.5f, 0.5f});
    }
}
