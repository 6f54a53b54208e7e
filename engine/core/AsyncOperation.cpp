#include "engine/core/AsyncOperation.h"

#include <exception>

#include "engine/core/Log.h"

namespace engine {

namespace {

// The producer completing the operation is not the place to answer for a waiter's failure, and the
// waiters after it must still hear of the completion.
void RunGuarded(const AsyncOperation::Handler& handler, AsyncOperation& operation) {
    try {
        handler(operation);
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception("unknown exception in a completion handler");
    }
}

}  // namespace

void AsyncOperation::AddCompletedHandler(Handler handler) {
    if (done) {
        RunGuarded(handler, *this);
        return;
    }
    handlers.push_back(std::move(handler));
}

void AsyncOperation::Complete() {
    if (done) return;
    done = true;
    progress = 1.0f;
    // A handler may add another handler or drop the last reference to a waiter; run from a local
    // list so that neither invalidates the iteration.
    std::vector<Handler> run;
    run.swap(handlers);
    for (auto& h : run) RunGuarded(h, *this);
}

}  // namespace engine
