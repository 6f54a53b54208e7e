/*
 * Gives the renderers below an effect a common sorting order, taken from the nearest canvas or
 * fixed by SetOrder.
 */
#include "shell/ui/UIEffectSort.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/SortedRenderer.h"

namespace {

void Apply(engine::SceneObject& object, std::int32_t order) {
    // An inactive object ends the descent, so its whole subtree keeps its previous order.
    if (!object.IsActiveSelf()) return;
    for (engine::ui::SortedRenderer* renderer : object.GetComponents<engine::ui::SortedRenderer>())
        renderer->SetSortingOrder(order);
    const engine::Node& node = object.GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) Apply(node.GetChild(i)->GetSceneObject(), order);
}

}  // namespace

void UIEffectSort::SetOrder(std::int32_t order) {
    // Cleared first, or sort would replace the given order with the canvas's.
    IsAutoOrder = false;
    Order = order;
    sort();
}

void UIEffectSort::sort() {
    if (IsAutoOrder)
        for (const engine::Node* n = &GetNode(); n; n = n->GetParent())
            if (const auto* canvas = n->GetSceneObject().GetComponent<engine::ui::Canvas>()) {
                // The nearest canvas wins; with none found, Order stays as it was.
                Order = canvas->GetSortingOrder() + 1;
                break;
            }
    Apply(GetSceneObject(), Order);
}
