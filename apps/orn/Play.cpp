#include "apps/orn/Play.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "apps/orn/PlayRegistration.h"
#include "engine/app/Device.h"
#include "engine/app/DeviceProfile.h"
#include "engine/app/Resources.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/AnimatedPng.h"
#include "engine/sdk/LocalJava.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/TouchScript.h"
#include "shell/app/Settings.h"
#include "shell/app/boot/Main.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

struct Language {
    const char* option;
    int langType;  // the update screen's stored language
    const char* device;
};
constexpr Language kLanguages[] = {{"zh-cn", 0, "ChineseSimplified"},
                                   {"zh-tw", 1, "ChineseTraditional"},
                                   {"en", 2, "English"},
                                   {"ja", 3, "Japanese"},
                                   {"ko", 4, "Korean"}};

const Language& FindLanguage(const std::string& option) {
    for (const auto& l : kLanguages)
        if (option == l.option) return l;
    throw std::runtime_error("--lang must be one of zh-cn, zh-tw, en, ja, ko (found \"" + option + "\")");
}

// Replaces the device's package with `package`, as installing a new application package does; the
// device's own data (persistent data, cache, preferences) stays.
void InstallPackage(const fs::path& package, const fs::path& device) {
    if (!fs::is_directory(package))
        throw std::runtime_error("the package " + package.string() + " is not a folder");
    if (!fs::is_directory(package / "StreamingAssets") && !fs::is_directory(package / "Resources"))
        throw std::runtime_error(
            "the package " + package.string() +
            " has neither StreamingAssets/ nor Resources/: build it with scripts/demo.sh "
            "or orn pack --streaming-assets <package>/StreamingAssets");
    const fs::path target = device / "package";
    fs::remove_all(target);
    fs::create_directories(target);
    for (const char* part : {"StreamingAssets", "Resources"})
        if (fs::is_directory(package / part))
            fs::copy(package / part, target / part, fs::copy_options::recursive);
}

void PrepareDevice(const PlayOptions& o) {
    if (fs::exists(o.device) && !fs::is_directory(o.device))
        throw std::runtime_error("the device folder " + o.device.string() + " is a file");
    fs::create_directories(o.device);
    const fs::path profileFile = o.device / "device.json";
    if (o.profile) {
        // Read it first, so a bad profile is reported by its own name.
        const engine::DeviceProfile profile = engine::DeviceProfile::LoadFile(*o.profile);
        if (!fs::exists(profileFile)) profile.SaveFile(profileFile);
    }
    if (o.package) InstallPackage(*o.package, o.device);
    if (!fs::is_directory(o.device / "package" / "Resources"))
        throw std::runtime_error(
            "the device " + o.device.string() +
            " has no application package: pass --package <folder> (scripts/demo.sh builds one)");
}

// Draws the update screen's state on the terminal and answers its dialogs.
class Console {
public:
    explicit Console(const PlayOptions& o) : options(o), out(o.out ? *o.out : std::cout) {}

    void Frame() {
        Orn::VersionCheckMgr* mgr = Orn::VersionCheckMgr::I;
        Orn::VersionCheckUI* ui = mgr ? mgr->checkUI.Get() : nullptr;
        if (!ui) {
            EndProgressLine();
            return;
        }
        ShowProgress(*ui);
        if (ui->IsConfirmVisible()) {
            if (!dialogShown) Answer(*ui);
        } else {
            dialogShown = false;
        }
    }

    void Print(const std::string& line) {
        EndProgressLine();
        out << line << "\n";
        out.flush();
    }

    std::string failure;  // set when a dialog cannot be answered

private:
    void ShowProgress(Orn::VersionCheckUI& ui) {
        const float value = ui.sliderProg ? ui.sliderProg->GetValue() : 0.0f;
        const std::string status = ui.txtInfo ? ui.txtInfo->GetText() : std::string();
        const int percent = static_cast<int>(std::lround(value * 100));
        if (status == lastStatus && percent == lastPercent) return;
        // Without a terminal every line stays: print status changes and every tenth of the bar.
        if (!options.interactive && status == lastStatus && percent / 10 == lastPercent / 10 &&
            percent != 100)
            return;
        lastStatus = status;
        lastPercent = percent;
        constexpr int kWidth = 24;
        const int filled = std::clamp(percent * kWidth / 100, 0, kWidth);
        const std::string line = fmt::format("[{}{}] {:3d}%  {}", std::string(filled, '#'),
                                             std::string(kWidth - filled, '-'), percent, status);
        if (options.interactive) {
            out << "\r\x1b[2K" << line;
            onProgressLine = true;
        } else {
            out << line << "\n";
        }
        out.flush();
    }

    void EndProgressLine() {
        if (onProgressLine) out << "\n";
        onProgressLine = false;
    }

    void Answer(Orn::VersionCheckUI& ui) {
        dialogShown = true;
        const bool twoButtons = ui.btnCancel && ui.btnCancel->GetSceneObject().IsActiveSelf();
        const std::string title = ui.txtConfirmTitle ? ui.txtConfirmTitle->GetText() : std::string();
        const std::string message = ui.txtConfirmContent ? ui.txtConfirmContent->GetText() : std::string();
        Print(fmt::format("dialog: {}{}{}", title, title.empty() ? "" : " - ", message));
        Print(twoButtons ? "        [c] confirm   [x] cancel" : "        [c] confirm");
        DialogAnswer answer = options.answer;
        if (answer == DialogAnswer::Ask) {
            if (!options.in || !options.interactive) {
                failure =
                    "a dialog needs an answer: pass --answer confirm|cancel to answer it without a terminal";
                return;
            }
            for (;;) {
                out << "answer> " << std::flush;
                std::string line;
                if (!std::getline(*options.in, line)) {
                    failure = "no answer to the dialog (end of input)";
                    return;
                }
                if (line == "c" || line == "confirm") {
                    answer = DialogAnswer::Confirm;
                    break;
                }
                if (twoButtons && (line == "x" || line == "cancel")) {
                    answer = DialogAnswer::Cancel;
                    break;
                }
            }
        }
        if (answer == DialogAnswer::Cancel && twoButtons) {
            Print("        -> cancel");
            ui.btnCancel_Click();
        } else {
            Print("        -> confirm");
            ui.btnConfirm_Click();
        }
    }

    const PlayOptions& options;
    std::ostream& out;
    std::string lastStatus;
    int lastPercent = -1;
    bool onProgressLine = false;
    bool dialogShown = false;
};

class LogFile {
public:
    explicit LogFile(const std::optional<fs::path>& path) {
        if (!path) return;
        if (path->has_parent_path()) fs::create_directories(path->parent_path());
        file.open(*path, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error("cannot write the log file " + path->string());
    }
    // Moves the captured entries into the file; answers the first exception entry's text, if any.
    std::optional<std::string> Drain(engine::LogCapture& capture, Console& console) {
        std::optional<std::string> exception;
        for (const auto& e : capture.Entries()) {
            if (file.is_open()) file << "[" << engine::ToString(e.level) << "] " << e.text << "\n";
            if (e.level == engine::LogLevel::Exception && !exception) exception = e.text;
            if (!file.is_open() && e.level != engine::LogLevel::Info)
                console.Print("[" + std::string(engine::ToString(e.level)) + "] " + e.text);
        }
        if (file.is_open()) file.flush();
        capture.Clear();
        return exception;
    }

private:
    std::ofstream file;
};

OrnApp::Main* FindMain() {
    for (engine::Scene* scene : engine::Scenes::Loaded())
        for (engine::SceneObject* root : scene->GetRootObjects())
            if (auto* main = root->GetComponentInChildren<OrnApp::Main>(true)) return main;
    return nullptr;
}

}  // namespace

PlayResult Play(const PlayOptions& o) {
    if (o.fps <= 0 || !std::isfinite(o.fps)) throw std::runtime_error("--fps must be above 0");
    if (o.frames && *o.frames <= 0) throw std::runtime_error("--frames must be above 0");
    std::optional<engine::Reachability> reachability;
    if (o.reachability) {
        reachability = engine::ParseReachability(*o.reachability);
        if (!reachability)
            throw std::runtime_error("--reachability must be NotReachable, CarrierData or LocalNetwork");
    }
    const Language* language = o.lang ? &FindLanguage(*o.lang) : nullptr;
    engine::sdk::AnswerScript answers;
    if (o.sdkAnswers) answers = engine::sdk::AnswerScript::Load(*o.sdkAnswers);
    // Read before the start, so that a bad script is reported before anything runs.
    std::optional<engine::ui::TouchScriptPlayer> touches;
    if (o.touches) touches.emplace(engine::ui::TouchScript::Load(*o.touches));
    bool touchesStarted = false;

    PrepareDevice(o);
    engine::World::Reset();
    // One run is one process of the game: nothing of an earlier run in this process carries over.
    AssetBundles::AssetBundleManager::Reset();
    engine::Device& device = engine::Device::Open(o.device);
    if (reachability) device.SetReachability(*reachability);
    if (language) {
        device.GetProfile().language = language->device;
        device.GetPreferences().SetInt("ELangType", language->langType);
    }
    if (o.debug) device.GetPreferences().SetInt("Reporter_msglog", 1);
    engine::sdk::UseLocalJava(std::move(answers));

    Console console(o);
    LogFile logFile(o.log);
    engine::LogCapture capture;
    PlayResult result;

    RegisterPlayComponents();
    const auto startup = engine::Resources::ReadText("Startup.scene");
    if (!startup)
        throw std::runtime_error("the package has no startup scene (Resources/Startup.scene.json) in " +
                                 (o.device / "package" / "Resources").string());
    const auto document = engine::ObjectDocument::Parse(*startup, "Startup");
    engine::Scene* scene = engine::Scenes::Create("Startup", false);
    document->InstantiateInto(*scene);  // the entry component's creation runs here
    engine::Handle<OrnApp::Main> main = FindMain();
    if (!main) throw std::runtime_error("the startup scene has no OrnApp.Main component");
    if (o.server) {
        std::string url = *o.server;
        if (url.empty() || url.back() != '/') url += '/';
        Orn::Settings::HTTPServerURL = url;
    }

    if (o.record && (o.recordFrom < 0 || o.recordFrames <= 0 || o.recordEvery <= 0))
        throw std::runtime_error(
            "--record-from must be 0 or more, --record-frames and --record-every above 0");
    std::vector<engine::render::Picture> recorded;
    std::string recordProblem;
    auto Record = [&](std::int64_t sinceStart) {
        if (!o.record || !recordProblem.empty()) return;
        const std::int64_t i = sinceStart - o.recordFrom;
        if (i < 0 || i >= o.recordFrames || i % o.recordEvery != 0) return;
        try {
            recorded.push_back(engine::render::Shrink(RenderScreen(), 2));
        } catch (const std::exception& e) {
            recordProblem = e.what();
        }
    };

    const auto began = std::chrono::steady_clock::now();
    std::int64_t framesSinceStart = 0;
    auto keepRunning = [&]() -> bool {
        if (auto exception = logFile.Drain(capture, console); exception && !(main && main->isStart)) {
            result.exitCode = 1;
            result.reason = "the boot failed: " + *exception;
            return false;
        }
        console.Frame();
        if (!console.failure.empty()) {
            result.exitCode = 1;
            result.reason = console.failure;
            return false;
        }
        if (!main) {
            result.exitCode = 1;
            result.reason = "the entry component was destroyed";
            return false;
        }
        result.started = main->isStart;
        if (touches && result.started && !touchesStarted) {
            touches->Start();
            touchesStarted = true;
        }
        if (result.started) Record(framesSinceStart);
        if (o.untilStarted && result.started && framesSinceStart++ >= o.afterStart) return false;
        if (o.frames && result.frames >= *o.frames) return false;
        if (o.timeout > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() > o.timeout) {
            result.exitCode = 1;
            result.reason = fmt::format("stopped after the time limit of {} s", o.timeout);
            return false;
        }
        ++result.frames;
        return true;
    };
    engine::FrameLoop::RunRealtime(keepRunning, o.fps);
    touches.reset();
    logFile.Drain(capture, console);
    result.started = main && main->isStart;

    if (engine::FrameLoop::IsQuitRequested() && !result.started && result.exitCode == 0) {
        result.exitCode = 1;
        result.reason = "the application quit before the hot-fix code started";
    }
    if (o.untilStarted && !result.started && result.exitCode == 0) {
        result.exitCode = 1;
        result.reason = "the hot-fix code did not start";
    }
    if (o.screenshot) {
        if (std::string problem = SaveScreenshot(*o.screenshot); !problem.empty()) {
            console.Print("screenshot: " + problem);
            if (result.exitCode == 0) {
                result.exitCode = 1;
                result.reason = problem;
            }
        } else {
            console.Print("screenshot: " + o.screenshot->string());
        }
    }
    if (o.record) {
        std::string problem = recordProblem;
        if (problem.empty() && recorded.empty()) problem = "the run ended before the recording began";
        if (problem.empty()) {
            try {
                const auto delay = std::lround(1000.0 * static_cast<double>(o.recordEvery) / o.fps);
                engine::render::WriteAnimatedPng(recorded, static_cast<int>(delay), *o.record);
            } catch (const std::exception& e) {
                problem = e.what();
            }
        }
        if (!problem.empty()) {
            console.Print("record: " + problem);
            if (result.exitCode == 0) {
                result.exitCode = 1;
                result.reason = "record: " + problem;
            }
        } else {
            console.Print(fmt::format("record: {} ({} pictures)", o.record->string(), recorded.size()));
        }
    }
    // A phone saves the preferences when the application stops; a warm start needs them.
    if (!engine::FrameLoop::IsQuitRequested()) {
        try {
            device.GetPreferences().Save();
        } catch (const std::exception& e) {
            console.Print(std::string("[Error] ") + e.what());
        }
    }
    engine::World::Reset();
    logFile.Drain(capture, console);
    engine::Device::Reset();
    return result;
}

}  // namespace orn
