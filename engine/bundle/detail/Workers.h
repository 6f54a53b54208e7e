#pragma once
// Internal to engine/bundle: the loader threads and the way their results reach the main thread.
//
// Jobs run on a small pool (highest priority first, first come first served among equals); a job
// hands its result back with PostToMainThread, and the frame loop's Early hook runs those
// continuations in posting order, then the pollers. Jobs and continuations own what they use
// (shared_ptr captures), so whoever started a load may drop it at any moment.
#include <functional>

namespace engine::detail {

// Any thread. The job must not throw; it must not touch the world (scene objects, log).
void SubmitLoadJob(int priority, std::function<void()> job);
// Any thread. Runs in the next Early phase on the main thread; exceptions are logged.
void PostToMainThread(std::function<void()> continuation);
// Main thread. Installs the Early hook if it is not there yet; every load entry point calls it.
void EnsureMainThreadHook();
// Main thread. Called in every Early phase after the posted continuations, until removed by
// returning false.
void AddMainThreadPoller(std::function<bool()> poller);

}  // namespace engine::detail
