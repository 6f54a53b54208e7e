#pragma once
// The frame loop: advances the clocks and runs the lifecycle passes and hooks of one frame.
// Main thread only; a frame must not be started from inside a frame.
//
// One frame, in order:
//   1. clocks and frame count advance
//   2. Early hooks          (request polling, completion events, load completions)
//   3. physics steps        (OnPhysicsStep, fixed 0.02 s each, from an accumulator of scaled deltas;
//                            at most 50 per frame, game time beyond that is dropped after a stall).
//                            Each step runs its Physics hooks first (the simulation itself), then
//                            OnPhysicsStep, so components see and may correct the step's result.
//   4. first-frame calls    (OnFirstFrame for components that have not had one)
//   5. every-frame calls    (OnFrame)
//   6. Tweens hooks
//   7. after-update calls   (OnAfterFrame)
//   8. Late hooks
//   9. deferred destruction (objects destroyed with SceneObject::Destroy, unloaded scenes)
// Every pass visits the components that existed when it began; a hook or a lifecycle call that
// throws is logged as an exception and the frame goes on.
#include <cstdint>
#include <functional>

namespace engine {

enum class FramePhase { Early, Physics, Tweens, Late };

using HookId = std::uint64_t;  // 0 is never a valid id

class FrameLoop {
public:
    // One frame on the manual clock. Negative or non-finite deltas throw std::invalid_argument.
    static void Step(float deltaSeconds);
    // Frames on the real clock until keepRunning() answers false (asked before each frame) or quit
    // is requested. targetFrameRate <= 0 runs unthrottled.
    static void RunRealtime(std::function<bool()> keepRunning, float targetFrameRate = 60);

    // Hooks run in the order added, in every frame until removed; World::Reset keeps them.
    // A hook added while its phase runs first runs in the next frame.
    static HookId AddHook(FramePhase phase, std::function<void()> hook);
    // Unknown or already removed ids are ignored; removal inside a running phase takes effect at once.
    static void RemoveHook(HookId id);

    // Delivers OnFocus to active and enabled components when the focus changes (initially focused).
    static void SetFocus(bool focused);
    static bool HasFocus();
    // Delivers OnQuit once to active and enabled components, then IsQuitRequested() is true.
    // RunRealtime stops after the current frame.
    static void Quit();
    static bool IsQuitRequested();
};

}  // namespace engine
