#include "engine/core/FrameLoop.h"

#include <cmath>
#include <stdexcept>
#include <thread>

#include "engine/core/FrameRate.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/detail/WorldState.h"

namespace engine {

using detail::State;
using detail::WorldAccess;

namespace {

// A long stall (a debugger, a slow load) must not make the next frames run seconds of physics.
constexpr int kMaxPhysicsStepsPerFrame = 50;
// Float deltas such as 0.1f are a hair off their decimal value; count a step that is that close.
constexpr double kStepTolerance = 1e-6;

void CompactHooks() {
    auto& s = State();
    if (s.hookDepth == 0) std::erase_if(s.hooks, [](const auto& h) { return h->removed; });
}

void RunHooks(FramePhase phase) {
    auto& s = State();
    ++s.hookDepth;
    const std::size_t n = s.hooks.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Hooks live behind pointers: a hook that adds hooks moves the list, not itself.
        detail::Hook* hook = s.hooks[i].get();
        if (hook->removed || hook->phase != phase) continue;
        try {
            hook->run();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown exception in a frame hook");
        }
    }
    --s.hookDepth;
    CompactHooks();
}

void AdvanceClocks(float unscaledDelta) {
    auto& s = State();
    s.unscaledDelta = unscaledDelta;
    s.delta = unscaledDelta * s.timeScale;
    s.time += s.delta;
    s.unscaledTime += unscaledDelta;
    ++s.frameCount;
    FrameRate::Record(unscaledDelta);
}

void RunPhysics() {
    auto& s = State();
    const double step = Time::GetFixedDeltaTime();
    s.physicsAccumulator += s.delta;
    int steps = 0;
    while (s.physicsAccumulator + kStepTolerance >= step && steps < kMaxPhysicsStepsPerFrame) {
        s.physicsAccumulator -= step;
        ++steps;
        RunHooks(FramePhase::Physics);
        WorldAccess::PhysicsPass();
    }
    if (s.physicsAccumulator >= step) s.physicsAccumulator = 0;  // the stalled time is dropped, not owed
}

void RunFrame(float unscaledDelta) {
    auto& s = State();
    if (s.inFrame) throw std::logic_error("a frame cannot start inside a frame");
    WorldAccess::Compact();
    s.inFrame = true;
    ++s.busy;
    AdvanceClocks(unscaledDelta);
    RunHooks(FramePhase::Early);
    RunPhysics();
    WorldAccess::FirstFramePass();
    WorldAccess::FramePass();
    RunHooks(FramePhase::Tweens);
    WorldAccess::AfterFramePass();
    RunHooks(FramePhase::Late);
    // Destruction runs with the frame no longer busy, so that unloads asked for by OnDestroy go
    // through the same deferred path only while a call is actually on the stack.
    --s.busy;
    WorldAccess::FlushDestroy();
    s.inFrame = false;
}

}  // namespace

void FrameLoop::Step(float deltaSeconds) {
    if (!std::isfinite(deltaSeconds) || deltaSeconds < 0.0f)
        throw std::invalid_argument("frame delta must be finite and not negative");
    RunFrame(deltaSeconds);
}

void FrameLoop::RunRealtime(std::function<bool()> keepRunning, float targetFrameRate) {
    using Clock = std::chrono::steady_clock;
    auto& s = State();
    const auto frameLength = targetFrameRate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(1.0 / targetFrameRate))
                                                 : Clock::duration::zero();
    Clock::time_point last = Clock::now();
    Clock::time_point next = last;
    s.realtime = true;
    s.frameStartReal = last;
    try {
        while (!s.quitRequested && (!keepRunning || keepRunning())) {
            const Clock::time_point now = Clock::now();
            const float delta = std::chrono::duration<float>(now - last).count();
            last = now;
            s.frameStartReal = now;
            RunFrame(delta);
            if (frameLength > Clock::duration::zero()) {
                next += frameLength;
                const auto after = Clock::now();
                if (next < after) next = after;  // behind schedule: do not try to catch up
                std::this_thread::sleep_until(next);
            }
        }
    } catch (...) {
        s.realtime = false;
        throw;
    }
    s.realtime = false;
}

HookId FrameLoop::AddHook(FramePhase phase, std::function<void()> hook) {
    if (!hook) throw std::invalid_argument("a frame hook needs a function");
    auto& s = State();
    const HookId id = s.nextHookId++;
    s.hooks.push_back(std::make_unique<detail::Hook>(detail::Hook{id, phase, std::move(hook)}));
    return id;
}

void FrameLoop::RemoveHook(HookId id) {
    for (auto& h : State().hooks)
        if (h->id == id) h->removed = true;
    CompactHooks();
}

void FrameLoop::SetFocus(bool focused) {
    auto& s = State();
    if (s.focused == focused) return;
    s.focused = focused;
    WorldAccess::FocusAll(focused);
}

bool FrameLoop::HasFocus() {
    return State().focused;
}

void FrameLoop::Quit() {
    auto& s = State();
    if (s.quitRequested) return;
    WorldAccess::QuitAll();
    s.quitRequested = true;
}

bool FrameLoop::IsQuitRequested() {
    return State().quitRequested;
}

}  // namespace engine
