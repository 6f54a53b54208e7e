#include "engine/ui/Touches.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine::ui {

namespace {

enum class OpKind : std::uint8_t { Down, Move, Up, Cancel };

struct Op {
    OpKind kind;
    int id;
    glm::vec2 position;
    float pressure;
};

// Fixed capacity, so that feeding and reading touches never allocates. Between two frames at most
// a handful of changes per finger arrive; a flood beyond the queue is dropped with a warning.
constexpr std::size_t kMaxQueued = 256;

struct State {
    std::array<Touch, Touches::kMaxTouches> touches{};
    std::size_t count = 0;
    std::array<Op, kMaxQueued> queue{};
    std::size_t queued = 0;
    std::int64_t syncedFrame = -1;
    glm::vec2 lastPrimary{0.0f};
    bool pressureSupported = false;
    bool overflowWarned = false;
    Touches::Feeder feeder;
    std::uint64_t feederId = 0;
    std::uint64_t lastFeederId = 0;
};

State& S() {
    static State state;
    return state;
}

Touch* FindLive(State& s, int id) {
    for (std::size_t i = 0; i < s.count; ++i)
        if (s.touches[i].fingerId == id) return &s.touches[i];
    return nullptr;
}

void Sync();

// Every frame takes its changes at its start, read or not, so that input never piles up in a
// frame nobody looks at the touches. Hooks outlive world resets, so one is enough.
void EnsureFrameHook() {
    static const HookId hook = FrameLoop::AddHook(FramePhase::Early, [] { Sync(); });
    (void)hook;
}

void Enqueue(OpKind kind, int id, glm::vec2 position, float pressure) {
    EnsureFrameHook();
    State& s = S();
    if (s.queued == kMaxQueued) {
        if (!s.overflowWarned) Log::Warning("touch input: too many changes before a frame, dropping some");
        s.overflowWarned = true;
        return;
    }
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        Log::Warning(fmt::format("touch input: finger {} has a position that is not a number", id));
        return;
    }
    if (!std::isfinite(pressure) || pressure < 0.0f) pressure = 0.0f;
    s.queue[s.queued++] = {kind, id, position, pressure};
}

void Apply(State& s, const Op& op, std::array<bool, Touches::kMaxTouches>& changed) {
    Touch* t = FindLive(s, op.id);
    switch (op.kind) {
        case OpKind::Down: {
            if (t) {
                Log::Warning(fmt::format("touch input: finger {} went down while already down", op.id));
                return;
            }
            if (s.count == Touches::kMaxTouches) {
                Log::Warning(fmt::format("touch input: finger {} refused, {} fingers are down", op.id,
                                         Touches::kMaxTouches));
                return;
            }
            Touch& n = s.touches[s.count];
            n = Touch{};
            n.fingerId = op.id;
            n.position = op.position;
            n.pressure = op.pressure;
            n.phase = TouchPhase::Began;
            changed[s.count] = true;
            ++s.count;
            return;
        }
        case OpKind::Move:
            if (!t) {
                Log::Warning(fmt::format("touch input: finger {} moved without a press", op.id));
                return;
            }
            t->deltaPosition += op.position - t->position;
            t->position = op.position;
            t->pressure = op.pressure;
            if (t->phase == TouchPhase::Stationary && t->deltaPosition != glm::vec2(0.0f))
                t->phase = TouchPhase::Moved;
            return;
        case OpKind::Up:
        case OpKind::Cancel:
            if (!t) {
                Log::Warning(fmt::format("touch input: finger {} lifted without a press", op.id));
                return;
            }
            t->phase = op.kind == OpKind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
            changed[static_cast<std::size_t>(t - s.touches.data())] = true;
            return;
    }
}

void Sync() {
    State& s = S();
    const std::int64_t frame = Time::GetFrameCount();
    if (frame == s.syncedFrame) return;
    s.syncedFrame = frame;
    if (s.feeder) s.feeder(Time::GetTime());

    // Ended fingers had their frame; the others start the frame stationary.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.count; ++i) {
        Touch& t = s.touches[i];
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
        s.touches[kept++] = t;
    }
    s.count = kept;

    // A finger changes phase (down, up) at most once per frame; later ops of that finger wait for
    // the next frame, in order.
    std::array<bool, Touches::kMaxTouches> changed{};
    std::size_t deferred = 0;
    for (std::size_t i = 0; i < s.queued; ++i) {
        const Op op = s.queue[i];
        bool wait = false;
        for (std::size_t d = 0; d < deferred && !wait; ++d) wait = s.queue[d].id == op.id;
        if (!wait) {
            if (Touch* t = FindLive(s, op.id)) {
                const auto index = static_cast<std::size_t>(t - s.touches.data());
                const bool phaseChange = op.kind != OpKind::Move;
                // A finger that ended this frame cannot come down or move again until it is gone.
                wait = changed[index] &&
                       (phaseChange || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
            }
        }
        if (wait)
            s.queue[deferred++] = op;
        else
            Apply(s, op, changed);
    }
    s.queued = deferred;
    s.overflowWarned = false;
    if (s.count > 0) s.lastPrimary = s.touches[0].position;
}

}  // namespace

void Touches::Down(int fingerId, glm::vec2 position, float pressure) {
    Enqueue(OpKind::Down, fingerId, position, pressure);
}
void Touches::Move(int fingerId, glm::vec2 position, float pressure) {
    Enqueue(OpKind::Move, fingerId, position, pressure);
}
void Touches::Up(int fingerId) {
    Enqueue(OpKind::Up, fingerId, {}, 1.0f);
}
void Touches::Cancel(int fingerId) {
    Enqueue(OpKind::Cancel, fingerId, {}, 1.0f);
}

std::span<const Touch> Touches::GetTouches() {
    Sync();
    const State& s = S();
    return {s.touches.data(), s.count};
}

const Touch* Touches::Find(int fingerId) {
    Sync();
    return FindLive(S(), fingerId);
}

glm::vec2 Touches::GetPrimaryPosition() {
    Sync();
    const State& s = S();
    return s.count > 0 ? s.touches[0].position : s.lastPrimary;
}

bool Touches::IsPressureSupported() {
    return S().pressureSupported;
}
void Touches::SetPressureSupported(bool supported) {
    S().pressureSupported = supported;
}

std::uint64_t Touches::SetFeeder(Feeder feeder) {
    EnsureFrameHook();
    State& s = S();
    s.feeder = std::move(feeder);
    s.feederId = ++s.lastFeederId;
    return s.feederId;
}

void Touches::RemoveFeeder(std::uint64_t id) {
    State& s = S();
    if (id == 0 || id != s.feederId) return;
    s.feeder = nullptr;
    s.feederId = 0;
}

void Touches::Reset() {
    State& s = S();
    const std::uint64_t lastId = s.lastFeederId;
    s = State{};
    s.lastFeederId = lastId;  // ids stay unique, so a stale owner cannot remove a later feeder
}

}  // namespace engine::ui
