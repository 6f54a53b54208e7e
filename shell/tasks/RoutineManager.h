#pragma once
// The per-frame scheduler of one forest of task trees.
//
// Routines advance only when something resumes them; the manager resumes the ones that asked for
// the next frame (Update) and gives every root an owner, a stop handler and a slot where its
// finished root is recycled. Update resumes the entries due this frame; Flush, after all updates,
// makes the entries registered since the last swap due in the next frame. Main thread only.
//
// The manager may be destroyed by code it is running (a task that destroys the component owning
// it): Update and StopAll notice and return without touching it again.
#include <cstdint>
#include <vector>

#include "shell/tasks/CTaskHandle.h"
#include "shell/tasks/Resumer.h"

namespace Orn::Tasks {

class RoutineManager {
public:
    RoutineManager();
    RoutineManager(const RoutineManager&) = delete;
    RoutineManager& operator=(const RoutineManager&) = delete;
    // Stops every root still held.
    ~RoutineManager();

    // Makes the task a root (detached from any parent, or moved from another slot) and steps it at
    // once, so its body runs up to its first suspension inside this call. An empty handler means
    // the default one, which writes an error to the engine log as an exception. Raises
    // std::logic_error for a task whose body is running right now or that was already recycled.
    void Run(CTask<> task, RoutineBase::StopHandler onStop = {});
    // Run, then a handle made after that first step (dead at once if the task finished in it).
    CTaskHandle RunHandle(CTask<> task, RoutineBase::StopHandler onStop = {});
    void Update();
    void Flush();
    // Recycles every root; each stop handler hears no error. A root run by one of those handlers
    // takes the first empty slot, which this call has already passed, and survives it. Next-frame
    // entries stay and are dropped when they come due, as their ids no longer match.
    void StopAll();
    void AddNextFrameResumer(const Internal::LightResumer& resumer) {
        pendingNextFrameResumers.push_back(resumer);
    }

    // For tests and diagnostics.
    const std::vector<Internal::TaskRoutine<void>*>& Roots() const { return roots; }
    std::int32_t MaxRoot() const { return maxRoot; }

private:
    friend class RoutineBase;
    friend struct Internal::TaskRuntimeAccess;

    // Marks the calls of this manager that are on the stack, so that they stop touching it once
    // it has been destroyed under them.
    struct Liveness {
        RoutineManager* manager;
        Liveness* outer;
        bool destroyed = false;
        explicit Liveness(RoutineManager* m) : manager(m), outer(m->liveness) { m->liveness = this; }
        ~Liveness() {
            if (!destroyed) manager->liveness = outer;
        }
        Liveness(const Liveness&) = delete;
        Liveness& operator=(const Liveness&) = delete;
    };

    static void DefaultOnStop(std::exception_ptr error);
    // Fetches what resuming the due entries after entry i will touch.
    void PrefetchAhead(std::size_t i) const;
    // Empties a slot whose root moved elsewhere or was recycled outside the manager.
    void ForgetRoot(std::int32_t slot);
    // A root died; the next update sweeps.
    void NoteRootStopped() { sweepDue = true; }

    std::vector<Internal::LightResumer> nextFrameResumers;
    std::vector<Internal::LightResumer> pendingNextFrameResumers;
    std::vector<Internal::TaskRoutine<void>*> roots;
    std::int32_t maxRoot = -1;
    // No slot below this index is empty; keeps Run from rescanning the full slots from 0.
    std::size_t firstFreeHint = 0;
    // Whether a sweep could change anything: set when a root dies or leaves its slot. A frame in
    // which no root ended skips the walk over every slot.
    bool sweepDue = false;
    Liveness* liveness = nullptr;
    // Every manager, for the validation build's walks.
    RoutineManager* prevManager = nullptr;
    RoutineManager* nextManager = nullptr;
    static inline RoutineManager* firstManager = nullptr;
};

[[gnu::always_inline]] inline CTask<> RoutineBase::WaitForNextFrame() {
    RoutineBase* current = ParentForNewRoutine();
    // Checked before taking the task so that a misuse leaves no orphan behind.
    if (!current || !current->manager) [[unlikely]]
        ThrowNotAssociated();
    // Get's general parenting spelt out for the one case here: a free routine is in no tree and
    // holds no root slot. The signal's own fields are written last, so that the awaiter's checks on
    // the fresh task that follow read values the compiler has just seen stored and fold away.
    auto* signal = pool.Get<Internal::TaskRoutine<void>>();
    const std::uint64_t signalId = nextId++;
    current->children.push_back(signal);
    current->manager->pendingNextFrameResumers.push_back(Internal::LightResumer{signal, signalId});
    signal->id = signalId;
    signal->incarnation = signalId;
    signal->parent = current;
    signal->manager = current->manager;
    signal->SetState(State::Running);
    return CTask<>(signal);
}

}  // namespace Orn::Tasks
