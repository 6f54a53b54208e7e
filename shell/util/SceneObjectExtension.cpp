/*
 * Resets node transforms, shows and hides objects through their local scale, and sets layers down
 * a subtree.
 */
#include "shell/util/SceneObjectExtension.h"

#include <glm/gtx/norm.hpp>

namespace Orn {

void SceneObjectExtension::NormalizeLocal(engine::Node& node) {
    node.SetLocalPosition(glm::vec3(0.0f));
    node.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    node.SetLocalScale(glm::vec3(1.0f));
}

void SceneObjectExtension::Normalize(engine::Node& node) {
    node.SetPosition(glm::vec3(0.0f));
    node.SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    node.SetLocalScale(glm::vec3(1.0f));
}

// Hiding also activates an inactive object, so afterwards the scale alone tells whether it is
// shown.
void SceneObjectExtension::SetVisible(engine::Node& node, bool visible) {
    engine::SceneObject& object = node.GetSceneObject();
    if (!object.IsActiveSelf()) object.SetActive(true);
    node.SetLocalScale(glm::vec3(visible ? 1.0f : 0.0f));
}

// Only the node's own scale counts: an inactive object, or one under a collapsed parent, can still
// be reported visible. The limit is 1e-5 squared, because length2 returns the squared length.
bool SceneObjectExtension::IsVisible(const engine::Node& node) {
    // Vectors closer than 1e-5 count as equal, so a scale that only rounds to zero is hidden too.
    return glm::length2(node.GetLocalScale()) >= 1e-10f;
}

void SceneObjectExtension::SetLayer(engine::SceneObject& object, int layer, bool isAllchild) {
    object.SetLayer(layer);
    if (!isAllchild) return;
    engine::Node& node = object.GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i)
        SetLayer(node.GetChild(i)->GetSceneObject(), layer, true);
}

}  // namespace Orn
