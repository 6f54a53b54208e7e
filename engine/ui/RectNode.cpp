/*
 * Computes rectangles from anchors, pivot and size delta, and pushes the resulting pivot position
 * into the scene node. The authored values are the source of truth: rectangles are worked out on
 * demand by climbing the parents, while the node's position is a stored result that the setters
 * refresh through ApplyToNode. A setter refreshes its own node and not its children, so after a
 * parent changes size RebuildLayout has to walk down the tree.
 */
#include "engine/ui/RectNode.h"

#include <glm/vec3.hpp>

#include "engine/core/ComponentListVersion.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RatioFrame.h"

namespace engine::ui {

RectNode* RectNode::Of(const SceneObject& object) {
    return object.GetComponent<RectNode>();
}

RectNode* RectNode::Of(const Node& node) {
    return node.GetSceneObject().GetComponent<RectNode>();
}

Graphic* RectNode::FirstGraphic() const {
    // A graphic marked for destruction stays in the list until it is freed, but is no longer found.
    if (firstGraphicVersion == ComponentListVersion() && (!firstGraphic || !firstGraphic->IsDestroyed()))
        return firstGraphic;
    firstGraphic = GetSceneObject().GetComponent<Graphic>();
    firstGraphicVersion = ComponentListVersion();
    return firstGraphic;
}

void RectNode::SetAnchorMin(glm::vec2 value) {
    anchorMin = value;
    ApplyToNode();
}
void RectNode::SetAnchorMax(glm::vec2 value) {
    anchorMax = value;
    ApplyToNode();
}
void RectNode::SetPivot(glm::vec2 value) {
    pivot = value;
    ApplyToNode();
}
void RectNode::SetAnchoredPosition(glm::vec2 value) {
    anchoredPosition = value;
    ApplyToNode();
}
void RectNode::SetSizeDelta(glm::vec2 value) {
    sizeDelta = value;
    ApplyToNode();
}

// With pivot 0.5, position 0 and size delta 100, the minimum is -50. Setting it to -30 is a change
// of 20: the delta becomes 80 and the position 10, so the maximum stays at 10 + 40 = 50.
void RectNode::SetOffsetMin(glm::vec2 value) {
    const glm::vec2 change = value - GetOffsetMin();
    sizeDelta -= change;
    anchoredPosition += change * (glm::vec2(1.0f) - pivot);
    ApplyToNode();
}

void RectNode::SetOffsetMax(glm::vec2 value) {
    const glm::vec2 change = value - GetOffsetMax();
    sizeDelta += change;
    anchoredPosition += change * pivot;
    ApplyToNode();
}

// In a parent 400 wide with anchors 0 and 1, a size of 300 stores a delta of -100. The anchored
// position is kept, so the rectangle grows or shrinks around its pivot.
void RectNode::SetSize(glm::vec2 size) {
    const Rect parent = GetParentRect();
    const glm::vec2 span = (anchorMax - anchorMin) * glm::vec2(parent.width, parent.height);
    sizeDelta = size - span;
    ApplyToNode();
}

Rect RectNode::GetParentRect() const {
    const Node* parent = GetNode().GetParent();
    if (!parent) return {};
    const RectNode* parentRect = Of(*parent);
    return parentRect ? parentRect->GetRect() : Rect{};
}

// Recurses through GetParentRect up to the first ancestor without a rect node; nothing is cached,
// so the cost grows with depth.
Rect RectNode::GetRect() const {
    const Rect parent = GetParentRect();
    const glm::vec2 parentSize(parent.width, parent.height);
    const glm::vec2 size = (anchorMax - anchorMin) * parentSize + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// In a parent 400 wide with pivot 0.5 the left edge is at -200; with both anchors at 0 and an
// anchored x of 50, the node goes to -150. The node's z is kept, as the layout covers x and y
// alone.
void RectNode::ApplyToNode() {
    const Rect parent = GetParentRect();
    const glm::vec2 parentSize(parent.width, parent.height);
    // The anchors' reference point: the anchors' corners blended by this node's pivot.
    const glm::vec2 anchorMinPos = parent.Min() + anchorMin * parentSize;
    const glm::vec2 anchorMaxPos = parent.Min() + anchorMax * parentSize;
    const glm::vec2 reference = anchorMinPos + (anchorMaxPos - anchorMinPos) * pivot;
    const glm::vec2 position = reference + anchoredPosition;
    Node& node = GetNode();
    const glm::vec3 old = node.GetLocalPosition();
    node.SetLocalPosition({position.x, position.y, old.z});
}

void RectNode::SetParent(Node* parent, bool keepWorld) {
    // Taken before the move, because the size depends on the old parent's rectangle.
    const glm::vec2 size(GetRect().width, GetRect().height);
    GetNode().SetParent(parent, keepWorld);
    if (!keepWorld) {
        ApplyToNode();
        return;
    }
    // The node kept its world pose; express that pose in the new parent's anchors.
    const Rect parentRect = GetParentRect();
    const glm::vec2 parentSize(parentRect.width, parentRect.height);
    // The reverse of ApplyToNode: the same reference point is subtracted from the node's position
    // to recover the anchored position.
    const glm::vec2 anchorMinPos = parentRect.Min() + anchorMin * parentSize;
    const glm::vec2 anchorMaxPos = parentRect.Min() + anchorMax * parentSize;
    const glm::vec2 reference = anchorMinPos + (anchorMaxPos - anchorMinPos) * pivot;
    const glm::vec3 local = GetNode().GetLocalPosition();
    anchoredPosition = glm::vec2(local.x, local.y) - reference;
    sizeDelta = size - (anchorMax - anchorMin) * parentSize;
}

namespace {

// The order matters: the ratio frame settles this object's size, then its position is pushed, then
// its groups read that size to place the children. Recursion comes last, since children lay out
// against the finished rectangle; a child's ratio frame thus runs after its parent's group has
// placed the child.
void LayoutTree(SceneObject& object) {
    if (auto* fitter = object.GetComponent<RatioFrame>()) fitter->Apply();
    if (auto* rect = RectNode::Of(object)) rect->ApplyToNode();
    for (auto* group : object.GetComponents<LayoutGroup>()) group->Rebuild();
    Node& node = object.GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) LayoutTree(node.GetChild(i)->GetSceneObject());
}

}  // namespace

void RebuildLayout(SceneObject& root) {
    LayoutTree(root);
}

}  // namespace engine::ui
