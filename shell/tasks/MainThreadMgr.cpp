#include "shell/tasks/MainThreadMgr.h"

#include "engine/core/Log.h"

namespace Orn {

void MainThreadMgr::OnFrame() {
    if (delegates.empty()) return;
    for (std::size_t i = 0; i < delegates.size(); ++i) {
        // Moved out first: a queued action may grow the list and move its elements.
        std::function<void()> action = std::move(delegates[i]);
        try {
            action();
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
        } catch (...) {
            engine::Log::Exception(std::string_view("a queued action raised an unknown error"));
        }
    }
    delegates.clear();
}

}  // namespace Orn
