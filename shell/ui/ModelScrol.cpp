/*
 * Applies the frame's movement of a single touch to the node's rotation once a press has armed it.
 */
#include "shell/ui/ModelScrol.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"
#include "engine/ui/Touches.h"

void ModelScrol::OnFrame() {
    const auto touches = engine::ui::Touches::GetTouches();
    if (touches.empty()) {
        inmod = false;
        return;
    }
    if (touches.size() != 1 || !inmod) return;
    const glm::vec2 delta = touches[0].deltaPosition;
    engine::Node& node = GetNode();
    // Multiplying on the left turns about the world axes, however the model already stands; 100
    // pixels give 15 degrees.
    if (Horizontal)
        node.SetRotation(glm::angleAxis(glm::radians(delta.x * kDegreesPerPixel), glm::vec3(0, -1, 0)) *
                         node.GetRotation());
    if (Vertical)
        node.SetRotation(glm::angleAxis(glm::radians(delta.y * kDegreesPerPixel), glm::vec3(1, 0, 0)) *
                         node.GetRotation());
}
