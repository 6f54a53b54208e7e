/*
 * Each helper captures a raw pointer in its getter and setter and names the owning object as the
 * tween's target, so the target check before each step ends the tween before its setter could
 * reach a destroyed object.
 */
#include "engine/tween/UITweens.h"

namespace engine::tween {

Tween ScaleTo(SceneObject& object, glm::vec3 end, float duration) {
    Node* node = &object.GetNode();
    return Tweens::To([node] { return node->GetLocalScale(); },
                      [node](glm::vec3 v) { node->SetLocalScale(v); }, end, duration)
        .SetTarget(&object);
}

Tween FadeTo(ui::Graphic& graphic, float alpha, float duration) {
    ui::Graphic* g = &graphic;
    return Tweens::To([g] { return g->GetAlpha(); }, [g](float a) { g->SetAlpha(a); }, alpha, duration)
        .SetTarget(&graphic);
}

Tween ValueTo(ui::Slider& slider, float value, float duration) {
    ui::Slider* s = &slider;
    return Tweens::To([s] { return s->GetValue(); }, [s](float v) { s->SetValue(v); }, value, duration)
        .SetTarget(&slider);
}

}  // namespace engine::tween
