#pragma once
// Scripted touch input: a JSON timeline of gestures that a test or `orn play` feeds into the touch
// source, so that every pointer trigger can be exercised without a screen.
//
//   {
//     "pressureSupported": false,                 // optional: the simulated device reports pressure
//     "gestures": [
//       {"type": "tap",       "at": 0.5, "id": 0, "position": [540, 960], "duration": 0.05},
//       {"type": "longPress", "at": 1.0, "id": 0, "position": [540, 960], "duration": 1.2,
//        "pressure": 0.9},
//       {"type": "drag",      "at": 3.0, "id": 0, "from": [200, 300], "to": [500, 300],
//        "duration": 0.4},
//       {"type": "twoFinger", "at": 4.0, "ids": [0, 1], "from": [[400, 900], [700, 900]],
//        "to": [[300, 900], [800, 900]], "duration": 0.5}
//     ]
//   }
//
// Times are seconds of game time from the start of playback; positions are screen pixels from the
// lower-left corner. "duration" defaults to 0.05 for taps and is required otherwise; "pressure"
// (default 1) applies to every gesture; "id" defaults to 0. A finger goes down at "at", moves in a
// straight line, evenly in time, and lifts at "at" + "duration". One finger id may not be used by
// two gestures at once.
//
// Playback: TouchScriptPlayer feeds the touch source at the start of every frame.
//
//   auto player = engine::ui::TouchScriptPlayer(engine::ui::TouchScript::Load(path));
//   player.Start();           // from now on, every frame; also sets the pressure support
//   while (!player.IsFinished()) engine::FrameLoop::Step(1.0f / 60);
//
// Feed(elapsed) is the same step by hand, for a caller that runs its own clock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine::ui {

// One finger from its press to its release.
struct TouchStroke {
    int id = 0;
    float start = 0;
    float end = 0;
    glm::vec2 from{0.0f};
    glm::vec2 to{0.0f};
    float pressure = 1.0f;
};

class TouchScript {
public:
    // Throws std::runtime_error naming the file (and the gesture, for bad entries).
    static TouchScript Load(const std::filesystem::path& path);
    // `name` appears in the error messages.
    static TouchScript Parse(std::string_view json, std::string_view name);

    bool IsPressureSupported() const { return pressureSupported; }
    // Strokes ordered by start time (ties in file order).
    const std::vector<TouchStroke>& GetStrokes() const { return strokes; }
    // When the last finger lifts.
    float GetDuration() const;

private:
    std::vector<TouchStroke> strokes;
    bool pressureSupported = false;
};

class TouchScriptPlayer {
public:
    explicit TouchScriptPlayer(TouchScript script);
    ~TouchScriptPlayer();
    TouchScriptPlayer(TouchScriptPlayer&& other) noexcept;
    TouchScriptPlayer& operator=(TouchScriptPlayer&&) = delete;
    TouchScriptPlayer(const TouchScriptPlayer&) = delete;
    TouchScriptPlayer& operator=(const TouchScriptPlayer&) = delete;

    // Installs the player as the touch source's feeder, timed from the game time of the next frame.
    void Start();
    // Removes it; fingers it holds down are lifted.
    void Stop();

    // Queues every change due by `elapsed` seconds of playback.
    void Feed(float elapsed);
    // Called as each stroke's finger goes down (stroke index in GetStrokes() order), before the
    // pointer event system sees the press: diagnostics ask what lies under it.
    std::function<void(std::size_t stroke, const TouchStroke&)> onPress;
    bool IsFinished() const { return finished == script.GetStrokes().size(); }

private:
    enum class StrokeState : std::uint8_t { Pending, Down, Done };

    TouchScript script;
    std::vector<StrokeState> states;
    std::vector<glm::vec2> lastPositions;
    std::size_t finished = 0;
    std::uint64_t feederId = 0;
    float startTime = -1.0f;  // game time of the first fed frame; negative until then
};

}  // namespace engine::ui
