/*
 * Declares the play subcommand with CLI11 and, once the command line is parsed, turns its values
 * into a PlayOptions and runs the game with Play. The two public functions share one static state
 * object: AddPlayCommand binds options to its fields, the parser fills them, and RunPlayIfChosen
 * reads them, so the calls must come in that order. Plain switches and numbers with a default go
 * straight into the PlayOptions. Values that may be absent are parsed into plain fields first and
 * copied over only if they were given.
 */
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <iostream>

#include "apps/orn/Commands.h"
#include "apps/orn/Play.h"
#include "shell/app/DevelopmentKeys.h"

namespace orn {
namespace {

// CLI11 keeps references to these fields and writes through them while parsing, so the object must
// outlive the parse. An empty string or a zero number here means that the option was not given.
struct PlayCommand {
    CLI::App* command = nullptr;
    PlayOptions options;
    std::string device, profile, package, server, answer, screenshot, reachability, lang, log, sdkAnswers,
        touches;
    std::int64_t frames = 0;
    bool debug = false, noDebug = false;
    int debuggerPort = 0;
};

// A function-local static gives both functions the same object at a fixed address, built at the
// first call.
PlayCommand& State() {
    static PlayCommand state;
    return state;
}

}  // namespace

void AddPlayCommand(CLI::App& app) {
    PlayCommand& s = State();
    s.command =
        app.add_subcommand("play", "Run the game in a simulated device folder (created on first use)");
    s.command
        ->add_option("device", s.device,
                     "The device folder: persistent data, cache and preferences stay there")
        ->required();
    // Passed as a function, so the key warnings are collected only when --version is actually
    // given.
    s.command->set_version_flag("--version", [] {
        std::string text = "orn play " ORN_VERSION_TEXT;
        for (const std::string& line : Orn::DevelopmentKeyWarnings()) text += "\nWARNING: " + line;
        return text;
    });
    s.command->add_option("--profile", s.profile, "Device profile (JSON) for a new device folder")
        ->check(CLI::ExistingFile);
    s.command
        ->add_option("--package", s.package,
                     "Application package to install first: a folder with StreamingAssets/ and Resources/")
        ->check(CLI::ExistingDirectory);
    s.command->add_option("--server", s.server, "Version server URL (default: the game-setting profile's)");
    s.command->add_option("--answer", s.answer, "Answer every dialog: confirm or cancel (default: ask)")
        ->check(CLI::IsMember({"confirm", "cancel"}));
    // PositiveNumber refuses 0, which leaves 0 free to mean "no limit given" in RunPlayIfChosen.
    s.command->add_option("--frames", s.frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    s.command->add_flag(
        "--until-started", s.options.untilStarted,
        "Stop once the hot-fix code has started (exit 0), or with the reason if the boot failed");
    s.command
        ->add_option("--after-start", s.options.afterStart,
                     "With --until-started: frames to run after the start (the game's first screen)")
        ->check(CLI::NonNegativeNumber);
    s.command->add_option("--screenshot", s.screenshot, "Write a PNG of the last frame");
    s.command->add_option("--reachability", s.reachability, "NotReachable, CarrierData or LocalNetwork")
        ->check(CLI::IsMember({"NotReachable", "CarrierData", "LocalNetwork"}));
    s.command->add_option("--lang", s.lang, "Language of the update screen: zh-cn, zh-tw, en, ja, ko")
        ->check(CLI::IsMember({"zh-cn", "zh-tw", "en", "ja", "ko"}));
    s.command->add_flag("--debug", s.debug,
                        "Debug mode for this run: hot-fix logging, the symbol bundle, the debugger on "
                        "127.0.0.1 (a switch stored in the device is shown at the start)");
    // Giving both switches is a parse error, so at most one of debug and noDebug is true later.
    s.command->add_flag("--no-debug", s.noDebug, "Clear the debug switch stored in the device")
        ->excludes("--debug");
    // The range keeps the later cast to 16 bits lossless and leaves 0 to mean "not given".
    s.command
        ->add_option("--debugger-port", s.debuggerPort,
                     "Port of the debugger in debug mode (default 56000); a taken port is a warning")
        ->check(CLI::Range(1, 65535));
    s.command->add_flag("--fail-on-exception", s.options.failOnException,
                        "Exit 1 at the first exception after the start (errors of the hot-fix code)");
    s.command->add_option("--log", s.log, "Write the whole log to this file");
    s.command->add_option("--sdk-answers", s.sdkAnswers, "Scripted answers of the publisher SDK (JSON)")
        ->check(CLI::ExistingFile);
    s.command
        ->add_option(
            "--touches", s.touches,
            "Scripted touches (JSON timeline: tap, drag, long press, two fingers) played after the start; "
            "positions are screen pixels from the lower-left corner; each touch logs what it hit")
        ->check(CLI::ExistingFile);
    s.command->add_flag("--touch-marks", s.options.touchMarks,
                        "Draw a ring on the screenshot where each scripted touch pressed");
    // The default shown in the help is read from the PlayOptions initialiser (60), so changing it
    // there updates the help too. The lower bound keeps zero and negative rates out.
    s.command->add_option("--fps", s.options.fps, "Target frame rate of the real clock")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 1000.0));
    s.command->add_option("--timeout", s.options.timeout, "Give up after this many seconds (0: never)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    s.command->footer(
        "Coordinates: touch positions (--touches) are screen pixels of the device profile's screen,\n"
        "measured from the lower-left corner: x to the right, y upwards. The log lines of --touches and\n"
        "the rings of --touch-marks use the same convention.");
}

// Returns -1 if another subcommand was chosen or play was never added, otherwise the exit code of
// the run. Call it after parsing. A std::runtime_error that Play throws for a bad folder or option
// is not caught here and reaches the caller.
int RunPlayIfChosen() {
    PlayCommand& s = State();
    if (!s.command || !s.command->parsed()) return -1;
    PlayOptions& o = s.options;
    o.device = s.device;
    if (!s.profile.empty()) o.profile = s.profile;
    if (!s.package.empty()) o.package = s.package;
    if (!s.server.empty()) o.server = s.server;
    // The IsMember check admits only these two words, so with no --answer the string is empty and
    // the answer stays Ask.
    if (s.answer == "confirm") o.answer = DialogAnswer::Confirm;
    if (s.answer == "cancel") o.answer = DialogAnswer::Cancel;
    if (s.frames > 0) o.frames = s.frames;
    if (!s.screenshot.empty()) o.screenshot = s.screenshot;
    if (!s.reachability.empty()) o.reachability = s.reachability;
    if (!s.lang.empty()) o.lang = s.lang;
    if (!s.log.empty()) o.log = s.log;
    if (!s.sdkAnswers.empty()) o.sdkAnswers = s.sdkAnswers;
    if (!s.touches.empty()) o.touches = s.touches;
    // Three outcomes: --debug stores true, --no-debug stores false, and with neither the optional
    // stays empty, so the switch stored in the device decides.
    if (s.debug) o.debug = true;
    if (s.noDebug) o.debug = false;
    if (s.debuggerPort > 0) o.debuggerPort = static_cast<std::uint16_t>(s.debuggerPort);
    // Marks need both a touch script and a screenshot. Missing either one gives a warning, and the
    // run goes on.
    if (o.touchMarks && !o.touches)
        std::cerr << "orn play: warning: --touch-marks without --touches draws nothing\n";
    if (o.touchMarks && !o.screenshot)
        std::cerr << "orn play: warning: --touch-marks draws on the screenshot: pass --screenshot <png>\n";
    o.out = &std::cout;
    o.in = &std::cin;
    // Both ends must be terminals: with the output piped into another program, or the input read
    // from a file, this is false.
    o.interactive = ::isatty(STDOUT_FILENO) && ::isatty(STDIN_FILENO);
    const PlayResult result = Play(o);
    // The reason for a failure goes to stderr, while the summary of a good run goes to stdout.
    if (result.exitCode != 0) {
        std::cerr << "orn play: " << result.reason << "\n";
    } else {
        // A started run of 300 frames with 2 exceptions prints "started: the hot-fix code is
        // running after 300 frames, with 2 exceptions", followed by the hint. Exceptions alone do
        // not change the exit code here.
        std::cout << (result.started ? "started: the hot-fix code is running" : "stopped") << " after "
                  << result.frames << " frames";
        if (result.exceptions > 0)
            std::cout << ", with " << result.exceptions
                      << (result.exceptions == 1 ? " exception" : " exceptions")
                      << " (see above; --fail-on-exception makes them fail the run)";
        std::cout << "\n";
    }
    return result.exitCode;
}

}  // namespace orn
