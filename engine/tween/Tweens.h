#pragma once
// Tweens: values driven from a start to an end over a time, through a getter/setter pair, stepped
// by the frame loop's tween phase on scaled time. Main thread only.
//
// A tween is created running: its start value is read from the getter at creation (or, after
// From(), the given value is the start and is set at once while the current value becomes the
// end). Each frame it writes start + (end - start) * ease(elapsed / duration); at the end it writes
// the end value exactly, stops, and then runs its completion callback. A duration of zero or less
// reaches the end value at the next tween step. A tween with a target object stops silently once
// that object is destroyed, so it never writes into a destroyed widget.
//
// Tweens live in a pool of slots: creating one may allocate (the callbacks), a running tween
// allocates nothing per frame. Tween is a small handle: stale handles are harmless no-ops.
#include <cstddef>
#include <cstdint>
#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace engine::tween {

class Tween {
public:
    Tween() = default;

    Tween& SetEase(Ease ease);
    // Replaces the completion callback (run after the end value is written; not run on Kill).
    Tween& OnComplete(std::function<void()> callback);
    // Kill(target) stops this tween, and the tween stops by itself when the target is destroyed.
    Tween& SetTarget(const Object* target);
    // Turns the tween around: the value given as the end becomes the start and is set now; the
    // value the getter gave at creation becomes the end.
    Tween& From();

    bool IsActive() const;
    // Stops it; with complete, the end value is written and the completion callback runs first.
    void Kill(bool complete = false);

private:
    friend class Tweens;
    Tween(std::uint32_t index, std::uint32_t generation) : index(index), generation(generation) {}
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 never names a live tween
};

class Tweens {
public:
    // Values of these kinds: float, int (rounded to the nearest integer each step), 2D, 3D and 4D
    // vectors (colours are 4D vectors). `duration` is in seconds of scaled time.
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end,
                    float duration);
    static Tween To(std::function<int()> getter, std::function<void(int)> setter, int end, float duration);
    static Tween To(std::function<glm::vec2()> getter, std::function<void(glm::vec2)> setter, glm::vec2 end,
                    float duration);
    static Tween To(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter, glm::vec3 end,
                    float duration);
    static Tween To(std::function<glm::vec4()> getter, std::function<void(glm::vec4)> setter, glm::vec4 end,
                    float duration);

    // Stops every tween of the target (none for nullptr); with complete they jump to their end and
    // their callbacks run. Returns how many were stopped.
    static std::size_t Kill(const Object* target, bool complete = false);
    static std::size_t KillAll();
    static std::size_t ActiveCount();
    // Makes room for that many tweens, so that creating them later does not grow the pool.
    static void Reserve(std::size_t count);

    // Advances every running tween; the frame loop's tween phase calls it with the scaled delta.
    static void Update(float deltaSeconds);

private:
    friend class Tween;
    struct Setters {
        std::function<void(float)> f;
        std::function<void(int)> i;
        std::function<void(glm::vec2)> v2;
        std::function<void(glm::vec3)> v3;
        std::function<void(glm::vec4)> v4;
    };
    static Tween Add(std::uint8_t kind, glm::vec4 start, glm::vec4 end, float duration, Setters setters);
};

}  // namespace engine::tween
