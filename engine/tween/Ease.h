#pragma once
// Easing curves: progress t in 0..1 to eased progress (which the back curves take past 0 and 1).
// The back curves overshoot by Penner's constant 1.70158.
namespace engine::tween {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack
};

inline constexpr float kBackOvershoot = 1.70158f;

// t outside 0..1 is clamped first.
float Evaluate(Ease ease, float t);

}  // namespace engine::tween
