#pragma once
// Running the real orn program from tests, as a user runs it from a shell.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/apps/orn/DemoBuild.h"

namespace orn::test {

struct Ran {
    int status = -1;     // the exit status
    std::string output;  // stdout and stderr together
};

// `arguments` is shell text after "orn"; runs in `folder` (the current one when empty).
inline Ran RunOrn(const std::string& arguments, const std::filesystem::path& folder = {}) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("orn-test-" + std::to_string(::getpid()) + ".log");
    std::string command = folder.empty() ? "" : "cd '" + folder.string() + "' && ";
    command += "'" + std::string(ORN_EXECUTABLE) + "' " + arguments + " > '" + log.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    Ran ran;
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ran.output = ReadTextOrEmpty(log);
    std::filesystem::remove(log);
    return ran;
}

// `orn serve <folder> --port 0` as a child process; stopped (SIGTERM, then waited for) on destruction.
class ServeProcess {
public:
    explicit ServeProcess(const std::filesystem::path& folder, const std::filesystem::path& log) : log(log) {
        pid = ::fork();
        if (pid == 0) {
            const std::string out = log.string();
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(out.c_str(), "a", stderr))
                ::_exit(127);
            ::execl(ORN_EXECUTABLE, ORN_EXECUTABLE, "serve", folder.c_str(), "--port", "0",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::regex address("http://127\\.0\\.0\\.1:[0-9]+/");
        for (int i = 0; i < 200 && url.empty(); ++i) {
            std::smatch match;
            const std::string text = ReadTextOrEmpty(log);
            if (std::regex_search(text, match, address)) url = match.str();
            if (url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~ServeProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // The address it printed, or empty when it did not start.
    const std::string& Url() const { return url; }
    std::string Log() const { return ReadTextOrEmpty(log); }

private:
    std::filesystem::path log;
    pid_t pid = -1;
    std::string url;
};

}  // namespace orn::test
