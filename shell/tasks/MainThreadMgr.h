#pragma once
// A queue of actions run once per frame on the main thread. Invoke appends to a plain list, so it
// is only safe on the main thread.
#include <functional>
#include <vector>

#include "shell/tasks/BaseMgr.h"

namespace Orn {

class MainThreadMgr : public BaseMgr<MainThreadMgr> {
public:
    void Invoke(std::function<void()> _delegate) { delegates.push_back(std::move(_delegate)); }

protected:
    // Actions queued by a running action run in the same pass. A failing action is written to the
    // engine log and the rest of the queue still runs.
    void OnFrame() override;

private:
    std::vector<std::function<void()>> delegates;
};

}  // namespace Orn
