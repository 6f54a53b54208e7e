#pragma once
// Shared helpers of the web request tests: polling to completion and a scratch folder.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"

namespace nettest {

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

class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path() /
               ("orn-net-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path Write(const std::string& name, const std::string& content) const {
        const auto file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    std::filesystem::path path;
};

}  // namespace nettest
