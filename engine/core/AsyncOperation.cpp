#include "engine/core/AsyncOperation.h"

namespace engine {

void AsyncOperation::AddCompletedHandler(Handler handler) {
    if (done) {
        handler(*this);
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
    for (auto& h : run) h(*this);
}

}  // namespace engine
