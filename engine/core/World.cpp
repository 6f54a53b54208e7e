/*
 * Tears down all scenes, then puts the shared State() back to its starting values. Objects go
 * first, as their OnDestroy calls may still read the clocks or make new objects.
 */
#include "engine/core/World.h"

#include <stdexcept>

#include "engine/core/FrameRate.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine {

using detail::State;
using detail::WorldAccess;

void World::Reset() {
    auto& s = State();
    if (s.busy > 0 || s.inFrame)
        throw std::logic_error("World::Reset cannot run inside a frame or a lifecycle call");
    // OnDestroy may make objects or scenes of its own; go round until nothing is left.
    for (int round = 0; round < 64 && !s.scenes.empty(); ++round) {
        s.pendingDestroy.clear();
        while (!s.scenes.empty()) WorldAccess::DestroySceneNow(*s.scenes.front());
        // Handles destruction that this round's OnDestroy calls requested; scenes made meanwhile
        // are left to the next round.
        WorldAccess::FlushDestroy();
    }
    if (!s.scenes.empty()) Log::Error("World::Reset: objects kept being created during teardown");
    s.scenes.clear();
    s.loaded.clear();
    s.closing.clear();
    s.active = nullptr;
    s.survivors = nullptr;
    s.pendingDestroy.clear();
    // Destroyed components leave null slots behind. Closing them up shifts indices, which is
    // allowed here because the check at the top rules out a running frame.
    WorldAccess::Compact();

    s.time = 0;
    s.unscaledTime = 0;
    s.delta = 0;
    s.unscaledDelta = 0;
    s.timeScale = 1;
    s.frameCount = 0;
    s.physicsAccumulator = 0;
    s.realtime = false;
    s.focused = true;
    s.quitRequested = false;
    FrameRate::Reset();
}

}  // namespace engine
