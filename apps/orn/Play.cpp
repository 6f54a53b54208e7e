/*
 * Runs the game once on a device folder and reports how it went. Play validates the options,
 * prepares the device folder, resets the world, instantiates the startup scene and hands
 * keepRunning to the frame loop; that callback drains the captured log through LogFile, lets
 * Console draw progress and answer dialogs, and decides whether another frame runs. Exit code and
 * reason collect in one PlayResult, where the first failure is kept. After the loop the
 * screenshot, the debug switch and the preferences are dealt with before the world and the device
 * are reset.
 */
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
#include "engine/script/Debugger.h"
#include "engine/sdk/LocalJava.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/TouchScript.h"
#include "shell/app/DevelopmentKeys.h"
#include "shell/app/Settings.h"
#include "shell/app/boot/Main.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/script/ILRMgr.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDebugSwitchKey = "Reporter_msglog";

// One language in its three spellings: the --lang option, the number stored in the preferences and
// the name in the device profile.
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
    // The package is checked before anything is deleted, so a wrong path leaves the installed
    // package as it was.
    if (!fs::is_directory(package))
        throw std::runtime_error("the package " + package.string() + " is not a folder");
    if (!fs::is_directory(package / "StreamingAssets") && !fs::is_directory(package / "Resources"))
        throw std::runtime_error(
            "the package " + package.string() +
            " has neither StreamingAssets/ nor Resources/: build it with scripts/demo.sh "
            "or orn pack --streaming-assets <package>/StreamingAssets");
    const fs::path target = device / "package";
    // The old copy is removed as a whole; copying over it would keep files that the new package no
    // longer has.
    fs::remove_all(target);
    fs::create_directories(target);
    for (const char* part : {"StreamingAssets", "Resources"})
        if (fs::is_directory(package / part))
            fs::copy(package / part, target / part, fs::copy_options::recursive);
}

// Throws when the folder cannot serve as a device, before the world is reset for the run. Without
// --package the package installed by an earlier run is used again, provided it has Resources/.
void PrepareDevice(const PlayOptions& o) {
    if (fs::exists(o.device) && !fs::is_directory(o.device))
        throw std::runtime_error("the device folder " + o.device.string() + " is a file");
    fs::create_directories(o.device);
    const fs::path profileFile = o.device / "device.json";
    if (o.profile) {
        // Read it first, so a bad profile is reported by its own name.
        const engine::DeviceProfile profile = engine::DeviceProfile::LoadFile(*o.profile);
        // A device that already has a profile keeps it; the option gives a new device its first
        // one.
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
    // Keeps references to the options and the stream, so both must outlive the console.
    explicit Console(const PlayOptions& o) : options(o), out(o.out ? *o.out : std::cout) {}

    // Called from keepRunning. A dialog is answered in the first frame that shows it, and
    // `dialogShown` holds back further answers until a frame without a dialog clears it.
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
        // An interactive progress line has no line end yet; without this the text would be
        // appended to the bar.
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
        // Stored for printed states only, so tenths are measured from the last line shown: with
        // the same status, after 31 the value 38 is left out and 40 is printed.
        lastStatus = status;
        lastPercent = percent;
        constexpr int kWidth = 24;
        // Integer division keeps the last cell empty until 100: 50 gives 12 cells, 99 gives 23.
        // The clamp keeps both string lengths from going negative.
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
        // A cancel button that is missing or inactive makes a one-button dialog, for which confirm
        // is the one possible answer.
        const bool twoButtons = ui.btnCancel && ui.btnCancel->GetSceneObject().IsActiveSelf();
        const std::string title = ui.txtConfirmTitle ? ui.txtConfirmTitle->GetText() : std::string();
        const std::string message = ui.txtConfirmContent ? ui.txtConfirmContent->GetText() : std::string();
        Print(fmt::format("dialog: {}{}{}", title, title.empty() ? "" : " - ", message));
        Print(twoButtons ? "        [c] confirm   [x] cancel" : "        [c] confirm");
        DialogAnswer answer = options.answer;
        if (answer == DialogAnswer::Ask) {
            // Nobody can be asked; keepRunning picks up the failure text right after Frame returns
            // and ends the run.
            if (!options.in || !options.interactive) {
                failure =
                    "a dialog needs an answer: pass --answer confirm|cancel to answer it without a terminal";
                return;
            }
            for (;;) {
                // Waits inside the frame callback, so the game stands still and the waiting time
                // counts towards the time limit. Other input, "x" for a one-button dialog
                // included, prompts again.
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
        // A preset cancel on a dialog without a cancel button confirms it instead.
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
        // Without a path the file stays closed, and Drain takes that as the sign to print warnings
        // on the terminal.
        if (!path) return;
        if (path->has_parent_path()) fs::create_directories(path->parent_path());
        file.open(*path, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error("cannot write the log file " + path->string());
    }
    // Moves the captured entries into the file; answers the texts of the exception entries.
    // Exceptions and errors always reach the terminal as they happen (a run with a log file would
    // otherwise look clean); warnings do only without a log file.
    std::vector<std::string> Drain(engine::LogCapture& capture, Console& console) {
        std::vector<std::string> exceptions;
        for (const auto& e : capture.Entries()) {
            if (file.is_open()) file << "[" << engine::ToString(e.level) << "] " << e.text << "\n";
            if (e.level == engine::LogLevel::Exception) exceptions.push_back(e.text);
            const bool severe = e.level == engine::LogLevel::Exception || e.level == engine::LogLevel::Error;
            if (severe || (!file.is_open() && e.level != engine::LogLevel::Info))
                console.Print("[" + std::string(engine::ToString(e.level)) + "] " + e.text);
        }
        if (file.is_open()) file.flush();
        capture.Clear();
        return exceptions;
    }

private:
    std::ofstream file;
};

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string ObjectPath(const engine::SceneObject& object) {
    std::string path = object.GetName();
    // Goes up from the object and puts each parent's name in front, as in "Canvas/Panel/Button".
    for (const engine::Node* node = object.GetNode().GetParent(); node; node = node->GetParent())
        path = node->GetSceneObject().GetName() + "/" + path;
    return path;
}

OrnApp::Main* FindMain() {
    for (engine::Scene* scene : engine::Scenes::Loaded())
        for (engine::SceneObject* root : scene->GetRootObjects())
            if (auto* main = root->GetComponentInChildren<OrnApp::Main>(true)) return main;
    return nullptr;
}

}  // namespace

PlayResult Play(const PlayOptions& o) {
    // The options and files read above the PrepareDevice call fail before the device folder is
    // written to. The isfinite test also catches NaN, for which `<= 0` is false.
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
        // The language is set in both places: the profile carries the device's own, the preference
        // the one stored for the update screen.
        device.GetPreferences().SetInt("ELangType", language->langType);
    }
    engine::sdk::UseLocalJava(std::move(answers));

    Console console(o);
    // The boot logs the same lines; the terminal gets them before anything else.
    for (const std::string& line : Orn::DevelopmentKeyWarnings()) console.Print("WARNING: " + line);
    // The debug switch lives in the device's preferences (the game may set it too); --debug is
    // for this run only, so the stored value is put back when the run ends.
    engine::Preferences& preferences = device.GetPreferences();
    // GetInt's default of 0 cannot tell a stored 0 from a missing key; the restore at the end
    // needs the difference.
    const bool hadStoredDebug = preferences.HasKey(kDebugSwitchKey);
    const int storedDebug = preferences.GetInt(kDebugSwitchKey, 0);
    if (o.debug == true) {
        preferences.SetInt(kDebugSwitchKey, 1);
    } else if (o.debug == false) {
        // Unlike the value set by --debug this one stays after the run, which is how --no-debug
        // clears a stored switch.
        preferences.SetInt(kDebugSwitchKey, 0);
    } else if (hadStoredDebug && storedDebug == 1) {
        console.Print(fmt::format("debug mode: on, as stored in {} (\"{}\": 1); --no-debug clears it",
                                  preferences.GetFile().string(), kDebugSwitchKey));
    }
    // Read back after the overrides, so it covers the option and the stored value alike.
    const bool debugRun = preferences.GetInt(kDebugSwitchKey, 0) == 1;
    Orn::ILRMgr::debuggerPort = o.debuggerPort.value_or(Orn::ILRMgr::DebuggerPort);
    bool debuggerReported = false;
    std::vector<glm::vec2> touchMarks;
    LogFile logFile(o.log);
    // In place before the scene is instantiated, so that what the boot logs reaches keepRunning.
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
    // A handle rather than a raw pointer: it tests false once the component is destroyed, and
    // keepRunning relies on that.
    engine::Handle<OrnApp::Main> main = FindMain();
    if (!main) throw std::runtime_error("the startup scene has no OrnApp.Main component");
    if (o.server) {
        std::string url = *o.server;
        // A URL without a slash at the end gets one. The setting is written after the scene is
        // instantiated, so it replaces a value left by that step.
        if (url.empty() || url.back() != '/') url += '/';
        Orn::Settings::HTTPServerURL = url;
    }

    const auto began = std::chrono::steady_clock::now();
    std::int64_t framesSinceStart = 0;
    // True lets another frame run, false ends the loop. The order matters: the log is drained
    // first, so exceptions are judged before dialogs are answered, and exceptions, unanswered
    // dialogs and a lost entry component are tested before the planned stops, so a run that breaks
    // in its last frame still fails.
    auto keepRunning = [&]() -> bool {
        const bool wasStarted = main && main->isStart;
        const std::vector<std::string> exceptions = logFile.Drain(capture, console);
        // Before the start an exception is fatal, whatever the options say; after it the
        // exceptions are counted and end the run just with `failOnException`.
        if (!exceptions.empty() && !wasStarted) {
            result.exitCode = 1;
            result.reason = "the boot failed: " + exceptions.front();
            return false;
        }
        if (!exceptions.empty()) {
            if (result.exceptions == 0) result.firstException = exceptions.front();
            result.exceptions += static_cast<int>(exceptions.size());
            if (o.failOnException) {
                result.exitCode = 1;
                result.reason =
                    "an exception after the start (--fail-on-exception): " + FirstLine(exceptions.front());
                return false;
            }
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
        if (result.started && debugRun && !debuggerReported) {
            debuggerReported = true;
            if (Orn::ILRMgr::I && Orn::ILRMgr::I->debugger())
                console.Print(
                    fmt::format("debugger: listening on 127.0.0.1:{}", Orn::ILRMgr::I->debugger()->Port()));
            else
                console.Print(
                    fmt::format("warning: the debugger is not running (port {} is taken?); the game runs "
                                "without it: choose another port with --debugger-port",
                                Orn::ILRMgr::debuggerPort));
        }
        // Started once, at the first check that finds the game started, so no stroke falls into
        // the boot.
        if (touches && result.started && !touchesStarted) {
            touches->onPress = [&](std::size_t index, const engine::ui::TouchStroke& stroke) {
                const engine::ui::RaycastResult hit = engine::ui::EventSystem::Raycast(stroke.from);
                const std::string line =
                    fmt::format("touch {} (finger {}) at ({}, {}) px from the lower left: {}", index + 1,
                                stroke.id, stroke.from.x, stroke.from.y,
                                hit.object ? "hit " + ObjectPath(*hit.object) : std::string("hit nothing"));
                // Goes to both: Drain writes info entries to the log file but does not show them
                // on the terminal.
                engine::Log::Info(line);
                console.Print(line);
                touchMarks.push_back(stroke.from);
            };
            touches->Start();
            touchesStarted = true;
        }
        // The counter moves once the game has started. With `afterStart` 0 the first such check
        // ends the run; with 3, three checks pass and the fourth stops, giving three more frames.
        if (o.untilStarted && result.started && framesSinceStart++ >= o.afterStart) return false;
        if (o.frames && result.frames >= *o.frames) return false;
        // Wall-clock time, not frame time; 0 or less means no limit.
        if (o.timeout > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() > o.timeout) {
            result.exitCode = 1;
            result.reason = fmt::format("stopped after the time limit of {} s", o.timeout);
            return false;
        }
        // Counts the frames that are let through: with `frames` 5 the sixth call stops.
        ++result.frames;
        return true;
    };
    engine::FrameLoop::RunRealtime(keepRunning, o.fps);
    touches.reset();
    // Picks up what was logged after the last keepRunning call, so it is still written, printed
    // and counted.
    for (const std::string& text : logFile.Drain(capture, console)) {
        if (!result.started) break;  // a failed boot is already the run's reason
        if (result.exceptions++ == 0) result.firstException = text;
    }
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
        // Taken while the world still exists. An empty text means success; a problem is printed in
        // any case but becomes the reason only when the run had none.
        if (std::string problem =
                SaveScreenshot(*o.screenshot, o.touchMarks ? std::span<const glm::vec2>(touchMarks)
                                                           : std::span<const glm::vec2>());
            !problem.empty()) {
            console.Print("screenshot: " + problem);
            if (result.exitCode == 0) {
                result.exitCode = 1;
                result.reason = problem;
            }
        } else {
            console.Print("screenshot: " + o.screenshot->string());
        }
    }
    if (result.exceptions > 0)
        console.Print(fmt::format("{} exception{} after the start; the first: {}", result.exceptions,
                                  result.exceptions == 1 ? "" : "s", FirstLine(result.firstException)));
    if (o.debug == true) {
        // Puts back the exact former state: the old value, or no key at all.
        if (hadStoredDebug)
            preferences.SetInt(kDebugSwitchKey, storedDebug);
        else
            preferences.DeleteKey(kDebugSwitchKey);
    }
    // A phone saves the preferences when the application stops; a warm start needs them.
    if (!engine::FrameLoop::IsQuitRequested() || o.debug == true) {
        // After a quit the save is skipped unless --debug was given, since the switch restored
        // above would otherwise stay in memory. A failed save is printed and leaves the exit code
        // alone.
        try {
            device.GetPreferences().Save();
        } catch (const std::exception& e) {
            console.Print(std::string("[Error] ") + e.what());
        }
    }
    // The world goes before the device. The drain after it shows what the teardown logged;
    // exceptions among it are no longer counted.
    engine::World::Reset();
    logFile.Drain(capture, console);
    engine::Device::Reset();
    return result;
}

}  // namespace orn
