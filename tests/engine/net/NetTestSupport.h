#pragma once
// Shared helpers of the web request tests: polling to completion, and the shared temporary folder.
#include <chrono>
#include <memory>
#include <thread>

#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "tests/support/files/TempFolder.h"

namespace engine::test {

// Polls until the operation is done. The deadline only keeps a broken build from hanging the
// suite; it is far above any expected duration.
inline bool PollUntilDone(const engine::AsyncOperation& operation,
                          std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!operation.IsDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::WebRequest::Poll();
        if (!operation.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace engine::test
