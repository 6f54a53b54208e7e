// A device that only runs the hot update: opens the device folder, points the settings at a version
// server, runs VersionCheckMgr::Check (frames stepped as fast as it goes, or paced on the real clock)
// and answers every dialog with confirm, as a patient player would. Exits 0 once the check
// (configuration database included) has finished. The crash-safety and soak runs start it, kill it
// at random moments and start it again; the update benchmark and the load run start it paced like a
// phone.
//
//   orn_update_child <device-folder> <server-url> [max-seconds] [--fps N] [--slots N] [--starts N]
//
// --fps paces the frames on the real clock (0, the default: as fast as the update allows);
// --slots and --starts set the download pace as a game-setting profile would.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "engine/app/Device.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/config/SqliteMgr.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/VersionCheckMgr.h"

namespace {

Orn::Tasks::CTask<> CheckThenFlag(Orn::VersionCheckMgr* mgr, bool* done) {
    co_await mgr->Check();
    *done = true;
}

// Whether the device's manifest carries the server's version (intermediate ones carry 0).
bool FinalManifestWritten(const Orn::VersionCheckMgr& mgr) {
    if (!mgr.remoteABRes) return false;
    std::ifstream in(std::string(Orn::Settings::PersistentDataPath()) + "ABFiles.txt");
    std::string header;
    if (!std::getline(in, header)) return false;
    return header.starts_with(std::to_string(mgr.remoteABRes->Version) + "|");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: orn_update_child <device-folder> <server-url> [max-seconds] [--fps N] "
                     "[--slots N] [--starts N]\n";
        return 2;
    }
    double maxSeconds = 600.0;
    float fps = 0.0f;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--fps" && hasValue) {
            fps = static_cast<float>(std::atof(argv[++i]));
        } else if (arg == "--slots" && hasValue) {
            Orn::Settings::DownloadSlots = std::atoi(argv[++i]);
        } else if (arg == "--starts" && hasValue) {
            Orn::Settings::DownloadStartsPerFrame = std::atoi(argv[++i]);
        } else if (i == 3 && arg[0] != '-') {
            maxSeconds = std::atof(argv[i]);
        } else {
            std::cerr << "unknown argument " << arg << "\n";
            return 2;
        }
    }
    engine::Device::Open(argv[1]);
    Orn::Settings::HTTPServerURL = std::string(argv[2]);
    Orn::Settings::IsSimulationWebServer = true;
    Orn::Settings::IsCDN = true;
    Orn::CLog::isShowLog = false;

    Orn::CTaskMgr::Create();
    Orn::VersionCheckMgr* mgr = Orn::VersionCheckMgr::Create();
    Orn::SqliteMgr::Create();
    bool done = false;
    Orn::Tasks::CTaskExtension::Run(CheckThenFlag(mgr, &done));

    const auto start = std::chrono::steady_clock::now();
    int answered = 0;
    long frames = 0;
    long downloadFrames = 0;
    auto last = start;
    bool timedOut = false;
    // The download phase: from the comparison's result to the last stored file (the fixed pauses
    // of the check around it are not transfer time).
    std::optional<std::chrono::steady_clock::time_point> downloadStart, downloadEnd;
    // Main-thread work per frame while downloading: from the first early hook (before the requests
    // are polled) to a late hook added once the download starts (after the requests' own).
    std::chrono::steady_clock::time_point frameStart;
    double workSum = 0.0, workMax = 0.0;
    long workFrames = 0;
    bool measuring = false;
    engine::FrameLoop::AddHook(engine::FramePhase::Early,
                               [&] { frameStart = std::chrono::steady_clock::now(); });
    // Runs between two frames; false ends the run.
    const auto between = [&] {
        if (mgr->dialogCount != answered) {
            answered = mgr->dialogCount;
            std::cerr << "dialog: " << mgr->lastDialog->content << "\n";
            if (mgr->lastDialog->confirm) mgr->lastDialog->confirm();
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(maxSeconds)) {
            timedOut = true;
            return false;
        }
        if (done) return false;
        if (!downloadStart && mgr->totalSizeVer > 0) downloadStart = std::chrono::steady_clock::now();
        if (downloadStart && !measuring) {
            measuring = true;
            engine::FrameLoop::AddHook(engine::FramePhase::Late, [&] {
                if (downloadEnd) return;
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart)
                        .count();
                workSum += ms;
                workMax = std::max(workMax, ms);
                ++workFrames;
            });
        }
        // Over once the last file is stored, which the loop marks by writing the final manifest
        // (large files are digested and stored after their transfer has ended).
        if (downloadStart && !downloadEnd && mgr->needUpdateList.empty() &&
            engine::WebRequest::PendingCount() == 0 && FinalManifestWritten(*mgr))
            downloadEnd = std::chrono::steady_clock::now();
        ++frames;
        if (downloadStart && !downloadEnd) ++downloadFrames;
        return true;
    };
    if (fps > 0.0f) {
        engine::FrameLoop::RunRealtime(between, fps);
    } else {
        while (between()) {
            // Frames as fast as the update allows (a loading screen), each advancing the clocks by
            // the real time it took, so that waits, speed samples and manifest writes keep their
            // real pace.
            std::this_thread::yield();
            const auto now = std::chrono::steady_clock::now();
            engine::FrameLoop::Step(std::chrono::duration<float>(now - last).count());
            last = now;
        }
    }
    if (timedOut) {
        std::cerr << "update did not finish in " << maxSeconds << " s\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "converged at resource version " << mgr->ResVersion << " after " << frames << " frames, "
              << seconds << " s";
    if (downloadStart && downloadEnd)
        std::cout << ", download phase "
                  << std::chrono::duration<double>(*downloadEnd - *downloadStart).count() << " s in "
                  << downloadFrames << " frames, work per frame " << (workFrames ? workSum / workFrames : 0.0)
                  << " ms mean, " << workMax << " ms most";
    std::cout << std::endl;
    return 0;
}
