#include "engine/core/FrameRate.h"

#include <array>
#include <cstddef>

namespace engine {

namespace {

// About half a second at 60 frames per second: steady enough to read, quick to follow a change.
constexpr std::size_t kWindow = 32;

struct Meter {
    std::array<float, kWindow> deltas{};
    std::size_t next = 0;
    std::size_t count = 0;
    double sum = 0;
};

Meter& State() {
    static Meter meter;
    return meter;
}

}  // namespace

float FrameRate::GetSmoothed() {
    const Meter& m = State();
    return m.sum > 0 ? static_cast<float>(static_cast<double>(m.count) / m.sum) : 0.0f;
}

void FrameRate::Record(float unscaledDelta) {
    if (!(unscaledDelta > 0.0f)) return;
    Meter& m = State();
    if (m.count == kWindow) {
        m.sum -= m.deltas[m.next];
    } else {
        ++m.count;
    }
    m.deltas[m.next] = unscaledDelta;
    m.sum += unscaledDelta;
    m.next = (m.next + 1) % kWindow;
}

void FrameRate::Reset() {
    State() = Meter{};
}

}  // namespace engine
