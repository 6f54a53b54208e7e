#pragma once
// `orn play`: runs the shell in a simulated device, as a phone would run the game. The device folder
// keeps its persistent data, cache and preferences between runs, so a second run is a warm start.
// The application package (streaming assets and built-in resources) is installed from --package,
// as an app store installs a new package; the startup scene "Startup" of its built-in resources
// carries the entry component.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace orn {

enum class DialogAnswer { Ask, Confirm, Cancel };

struct PlayOptions {
    std::filesystem::path device;
    // Device profile for the first start of a new device folder.
    std::optional<std::filesystem::path> profile;
    // A folder with "StreamingAssets/" and "Resources/": installed into the device before the start.
    std::optional<std::filesystem::path> package;
    // The version server's base URL; overrides the game-setting profile's.
    std::optional<std::string> server;
    DialogAnswer answer = DialogAnswer::Ask;
    std::optional<std::int64_t> frames;
    bool untilStarted = false;
    // With untilStarted: frames to run after the start before stopping (the game's first screen).
    std::int64_t afterStart = 0;
    std::optional<std::filesystem::path> screenshot;
    // An animated PNG of the screen at half size, a picture every recordEvery frames, from
    // recordFrom frames after the start for recordFrames frames (the run must last that long).
    std::optional<std::filesystem::path> record;
    std::int64_t recordFrom = 0;
    std::int64_t recordFrames = 180;
    std::int64_t recordEvery = 6;
    // "NotReachable", "CarrierData" or "LocalNetwork".
    std::optional<std::string> reachability;
    // Update-screen and device language: "zh-cn", "zh-tw", "en", "ja" or "ko".
    std::optional<std::string> lang;
    // The debug switch "Reporter_msglog": true turns it on for this run only (the stored value is
    // put back at the end), false clears the stored switch, none uses what the device has stored.
    std::optional<bool> debug;
    // The debugger's port in debug mode (default 56000). A taken port is a warning, not a failure.
    std::optional<std::uint16_t> debuggerPort;
    // Ends the run with exit 1 at the first exception logged after the start.
    bool failOnException = false;
    std::optional<std::filesystem::path> log;
    // Scripted touches (engine/ui/TouchScript.h), played from the first frame after the start.
    // Each touch logs what it pressed ("hit <object path>" or "hit nothing"); positions are screen
    // pixels from the lower-left corner.
    std::optional<std::filesystem::path> touches;
    // Rings on the screenshot where the scripted touches pressed.
    bool touchMarks = false;
    // Answers of the publisher SDK's Java side (engine/sdk/LocalJava.h).
    std::optional<std::filesystem::path> sdkAnswers;
    float fps = 60;
    // Wall-clock limit in seconds; 0 means none.
    double timeout = 0;
    // Where progress and dialogs go, and where interactive answers come from.
    std::ostream* out = nullptr;
    std::istream* in = nullptr;
    bool interactive = false;  // out is a terminal: progress redraws one line
};

struct PlayResult {
    int exitCode = 0;
    std::string reason;  // why a run failed (empty on success)
    bool started = false;
    std::int64_t frames = 0;
    // Exceptions logged after the start (hot-fix errors of Update, events and tasks), and the
    // first one's text.
    int exceptions = 0;
    std::string firstException;
};

// Throws std::runtime_error with a message for the user for a bad device folder, profile, package
// or option; everything after the start is reported in the result.
PlayResult Play(const PlayOptions& options);

}  // namespace orn
