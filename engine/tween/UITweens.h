#pragma once
// Tweens of the things UI code animates most: a node's local scale, a graphic's alpha and a slider's
// value. Each tween's target is the scene object or widget it changes, so Kill(target) stops it
// and destroying the target ends it.
#include <glm/vec3.hpp>

#include "engine/core/SceneObject.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"

namespace engine::tween {

// Target: the node's scene object.
Tween ScaleTo(SceneObject& object, glm::vec3 end, float duration);
inline Tween ScaleTo(SceneObject& object, float end, float duration) {
    return ScaleTo(object, glm::vec3(end), duration);
}
// Target: the graphic.
Tween FadeTo(ui::Graphic& graphic, float alpha, float duration);
// Target: the slider; listeners hear each step.
Tween ValueTo(ui::Slider& slider, float value, float duration);

}  // namespace engine::tween
