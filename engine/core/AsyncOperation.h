#pragma once
// An engine operation that finishes later (a web request's send, a bundle or scene load).
// Producers complete it on the main thread; its completion event then runs every handler once,
// passing the operation itself. A handler that throws (anything at all) is written to the log as an
// exception entry and does not keep the handlers after it from running. Shared ownership: producer,
// waiters and callers may each hold it.
#include <functional>
#include <vector>

namespace engine {

class AsyncOperation {
public:
    using Handler = std::function<void(AsyncOperation&)>;

    virtual ~AsyncOperation() = default;

    bool IsDone() const { return done; }
    // 0..1; reaches 1 when done.
    float GetProgress() const { return done ? 1.0f : progress; }

    // Handlers run in the order they were added. A handler added after completion runs at once,
    // so a late subscriber is never left waiting for an event that already happened.
    void AddCompletedHandler(Handler handler);

    int priority = 0;

protected:
    void SetProgress(float value) { progress = value; }
    // Marks the operation done and raises the completion event; later calls do nothing.
    void Complete();

private:
    std::vector<Handler> handlers;
    float progress = 0.0f;
    bool done = false;
};

}  // namespace engine
