/*
 * Remembers where a node was authored and moves it by the cut-out insets according to its
 * AdaptiveType. OnCreate takes the snapshot, and Reset computes from it and from the insets held
 * by UIMgr's CanvasAdaptive, so Reset can be repeated after the insets change.
 */
#include "shell/ui/UIAdaptive.h"

#include "engine/core/SceneObject.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/UIMgr.h"

namespace Orn {

void UIAdaptive::OnCreate() {
    engine::ui::RectNode* rect = engine::ui::RectNode::Of(GetSceneObject());
    rectTransform = rect;
    if (rect) {
        // The snapshot has to come before Reset, which overwrites these same values on the node.
        anchoredPosition = rect->GetAnchoredPosition();
        offsetMax = rect->GetOffsetMax();
        offsetMin = rect->GetOffsetMin();
    }
    Reset();
}

void UIAdaptive::Reset() {
    engine::ui::RectNode* rect = rectTransform.Get();
    if (!rect) return;
    if (!UIMgr::I || !UIMgr::I->canvasAdaptive) {
        CLog::Error("UIAdaptive on \"" + GetSceneObject().GetName() +
                    "\" needs the UI manager and its CanvasAdaptive; the node keeps its place");
        return;
    }
    const std::int32_t t = UIMgr::I->canvasAdaptive->CutoutsHeight;
    const std::int32_t b = UIMgr::I->canvasAdaptive->CutoutsBottonHeight;
    const float T = static_cast<float>(t);
    const float B = static_cast<float>(b);
    lastCutoutsHeight = t;
    const bool portrait = Settings::IsPortrait();
    switch (AdaptiveType) {
        case EAdaptiveType::None:
            break;
        case EAdaptiveType::FullBackground:
            if (portrait) {
                // These offsets are the exact opposite of what UIMgr::SetNodePadding gives a
                // layer: with insets 80 and 40 the layer gets -80 and +40, this node +80 and -40,
                // so a node stretched over the layer reaches the unpadded edges.
                rect->SetOffsetMax({0.0f, T});
                rect->SetOffsetMin({0.0f, -B});
            } else {
                rect->SetOffsetMax({T, 0.0f});
                rect->SetOffsetMin({-B, 0.0f});
            }
            break;
        case EAdaptiveType::Top:
            rect->SetAnchoredPosition(anchoredPosition + glm::vec2(0.0f, T));
            break;
        case EAdaptiveType::Botton:
            rect->SetOffsetMax(offsetMax);
            // Only the lower edge moves, so the node grows downwards by B instead of shifting.
            rect->SetOffsetMin(offsetMin - glm::vec2(0.0f, B));
            break;
        case EAdaptiveType::Left:
            rect->SetAnchoredPosition(anchoredPosition + glm::vec2(-T, 0.0f));
            break;
        case EAdaptiveType::Right:
            rect->SetOffsetMax(offsetMax);
            rect->SetOffsetMin(offsetMin + glm::vec2(B, 0.0f));
            break;
        case EAdaptiveType::Center: {
            // Half the difference of the insets, halved as a float so that odd differences keep
            // their .5. Insets 80 and 40 give 20: up in portrait, left in landscape.
            const float shift = static_cast<float>(t - b) * 0.5f;
            rect->SetAnchoredPosition(anchoredPosition +
                                      (portrait ? glm::vec2(0.0f, shift) : glm::vec2(-shift, 0.0f)));
            break;
        }
    }
}

}  // namespace Orn
