#pragma once
// Resumers: objects handed to callbacks that step a waiting task when triggered, or remember the
// trigger when nobody waits yet. They hold the (task, id) pair, so a trigger that arrives after the
// wait was stopped and recycled does nothing.
#include <cstdint>

#include "shell/tasks/CTask.h"

namespace Orn::Tasks {

template <class T>
class IResumer : public IResumerBase {
public:
    virtual void Resume(T result) = 0;
    virtual void Reset() = 0;
};

template <>
class IResumer<void> : public IResumerBase {
public:
    virtual void Resume() = 0;
    virtual void Reset() = 0;
};

namespace Internal {

template <class T = void>
class Resumer final : public IResumer<T> {
public:
    void Resume(T value) override {
        if (routine) {
            if (routine->Id() != id) return;
            TaskRoutine<T>* task = routine;
            Reset();
            task->SetResult(std::move(value));
            task->Step();
            return;
        }
        result = std::move(value);
        WasResumed = true;
    }
    // Keeps the last result: it is read only while WasResumed is set.
    void Reset() override {
        WasResumed = false;
        routine = nullptr;
        id = 0;
    }

    TaskRoutine<T>* routine = nullptr;
    std::uint64_t id = 0;
    T result{};
    // Set only by the resumer itself; readable by all.
    bool WasResumed = false;
};

template <>
class Resumer<void> final : public IResumer<void> {
public:
    void Resume() override {
        if (!routine) {
            WasResumed = true;
            return;
        }
        if (routine->Id() != id) return;
        TaskRoutine<void>* task = routine;
        Reset();
        task->Step();
    }
    void Reset() override {
        WasResumed = false;
        routine = nullptr;
        id = 0;
    }

    TaskRoutine<void>* routine = nullptr;
    std::uint64_t id = 0;
    bool WasResumed = false;
};

// A next-frame entry: two words, copied into the manager's lists.
struct LightResumer {
    RoutineBase* routine = nullptr;
    std::uint64_t id = 0;

    void Resume() const {
        if (routine && routine->Id() == id) routine->Step();
    }
    void Reset() {
        routine = nullptr;
        id = 0;
    }
};

}  // namespace Internal
}  // namespace Orn::Tasks
