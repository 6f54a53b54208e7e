/*
 * Stacks a group's child rect nodes by rewriting their anchors, size deltas and anchored
 * positions. Each pass collects the children afresh, finds the starting edge from the padding or
 * from centring, then walks the children with a running offset. The vertical pass leaves the
 * anchors alone and relies on the horizontal pass having set them, so the horizontal one must run
 * first.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

std::vector<RectNode*> LayoutGroup::CollectChildren() const {
    std::vector<RectNode*> children;
    const Node& node = GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        SceneObject& child = node.GetChild(i)->GetSceneObject();
        // Tests the child's own flag, so a group under an inactive ancestor still arranges its
        // children.
        if (!child.IsActiveSelf()) continue;
        if (RectNode* rect = RectNode::Of(child)) children.push_back(rect);
    }
    return children;
}

// Both passes anchor each child at the upper-left corner of the group, so that its anchored position
// is a plain offset from there; the stacking axis advances by each child's size plus the spacing.
void LayoutGroup::SetLayoutHorizontal() {
    const RectNode* own = RectNode::Of(GetSceneObject());
    if (!own) return;
    const Rect area = own->GetRect();
    const std::vector<RectNode*> children = CollectChildren();
    float x = padding.x;
    // The empty test keeps size() - 1 from wrapping around. With width 300, padding 10 and 20,
    // spacing 10 and two children of 100, total is 210 and x starts at 10 + (300 - 30 - 210) / 2 =
    // 40. A stack wider than the space gives a negative half and sticks out equally at both ends.
    if (centerChildren && axis == LayoutAxis::Horizontal && !children.empty()) {
        float total = spacing * static_cast<float>(children.size() - 1);
        for (const RectNode* child : children) total += child->GetRect().width;
        x = padding.x + (area.width - padding.x - padding.y - total) * 0.5f;
    }
    for (RectNode* child : children) {
        // Read before the anchors move: once they coincide their span is zero, and the size delta
        // alone is the width.
        const Rect r = child->GetRect();
        child->SetAnchorMin({0.0f, 1.0f});
        child->SetAnchorMax({0.0f, 1.0f});
        float width = r.width;
        if (axis == LayoutAxis::Vertical && controlChildSize) width = area.width - padding.x - padding.y;
        child->SetSizeDelta({width, child->GetSizeDelta().y});
        const float left = axis == LayoutAxis::Horizontal ? x : padding.x;
        child->SetAnchoredPosition({left + width * child->GetPivot().x, child->GetAnchoredPosition().y});
        if (axis == LayoutAxis::Horizontal) x += width + spacing;
    }
}

void LayoutGroup::SetLayoutVertical() {
    const RectNode* own = RectNode::Of(GetSceneObject());
    if (!own) return;
    const Rect area = own->GetRect();
    const std::vector<RectNode*> children = CollectChildren();
    float y = padding.z;
    if (centerChildren && axis == LayoutAxis::Vertical && !children.empty()) {
        float total = spacing * static_cast<float>(children.size() - 1);
        for (const RectNode* child : children) total += child->GetRect().height;
        y = padding.z + (area.height - padding.z - padding.w - total) * 0.5f;
    }
    for (RectNode* child : children) {
        const Rect r = child->GetRect();
        float height = r.height;
        if (axis == LayoutAxis::Horizontal && controlChildSize) height = area.height - padding.z - padding.w;
        child->SetSizeDelta({child->GetSizeDelta().x, height});
        const float top = axis == LayoutAxis::Vertical ? y : padding.z;
        // Y points up, so distances from the top edge are negative. With top 10, height 40 and
        // pivot 0.5 the pivot lands at -10 - 20 = -30.
        child->SetAnchoredPosition(
            {child->GetAnchoredPosition().x, -top - height * (1.0f - child->GetPivot().y)});
        if (axis == LayoutAxis::Vertical) y += height + spacing;
    }
}

}  // namespace engine::ui
