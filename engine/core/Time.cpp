/*
 * Reads the clocks kept in State(); the time scale is the one value written from here. The running
 * totals are stored as double and narrowed to float on return, so that rounding never feeds back
 * into the sums.
 */
#include "engine/core/Time.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/detail/WorldState.h"

namespace engine {

using detail::State;

namespace {
constexpr float kFixedDelta = 0.02f;
}

float Time::GetTime() {
    return static_cast<float>(State().time);
}
float Time::GetUnscaledTime() {
    return static_cast<float>(State().unscaledTime);
}
float Time::GetDeltaTime() {
    return State().delta;
}
float Time::GetUnscaledDeltaTime() {
    return State().unscaledDelta;
}
float Time::GetFixedDeltaTime() {
    return kFixedDelta;
}
float Time::GetTimeScale() {
    return State().timeScale;
}

void Time::SetTimeScale(float scale) {
    // NaN compares false with 0, so isfinite is what rejects it.
    if (!std::isfinite(scale) || scale < 0.0f)
        throw std::invalid_argument("time scale must be finite and not negative");
    State().timeScale = scale;
}

std::int64_t Time::GetFrameCount() {
    return State().frameCount;
}

double Time::GetRealtimeSinceStartup() {
    const detail::WorldState& s = State();
    if (!s.realtime) return s.unscaledTime;
    // Adds the time since the frame began: 12.0 s at its start, read 5 ms later, gives 12.005.
    const std::chrono::duration<double> sinceFrame = std::chrono::steady_clock::now() - s.frameStartReal;
    return s.unscaledTime + sinceFrame.count();
}

}  // namespace engine
