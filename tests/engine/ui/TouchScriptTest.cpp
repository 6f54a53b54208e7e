/*
 * Checks that touch scripts written as JSON parse into gestures and play back as touches. A parsed
 * script goes into a player; after Start, each frame step feeds the due presses, moves and
 * releases to Touches, where the tests read them. Playback tests compare ids, phases and positions
 * frame by frame. Parsing and loading tests require an error that names its source and, for bad
 * scripts, the trouble.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Time.h"
#include "engine/ui/TouchScript.h"
#include "engine/ui/Touches.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/input/PointerFixture.h"

namespace engine::ui {
namespace {

class TouchScriptTest : public test::PointerTest {};

// What the touch source shows in each frame, as "<id>:<phase>@x,y".
std::vector<std::string> PlayFrames(int frames) {
    std::vector<std::string> seen;
    for (int f = 0; f < frames; ++f) {
        FrameLoop::Step(0.125f);  // exact in binary, so gesture times land on frames
        for (const Touch& t : Touches::GetTouches()) {
            // Indexed by the numeric value of TouchPhase, so the letters must stay in the order of
            // its enumerators.
            static const char* kPhase[] = {"B", "M", "S", "E", "C"};
            // Positions are cut to whole numbers, so scripts played through this helper should use
            // coordinates that are whole in every frame.
            seen.push_back(std::to_string(t.fingerId) + ":" + kPhase[static_cast<int>(t.phase)] + "@" +
                           std::to_string(static_cast<int>(t.position.x)) + "," +
                           std::to_string(static_cast<int>(t.position.y)));
        }
    }
    return seen;
}

TEST_F(TouchScriptTest, PlaysTapsDragsAndTwoFingersFrameByFrame) {
    // The drag is listed before the earlier tap: playback follows the times, not the order in the
    // list. The tap names no finger and gets id 0.
    TouchScriptPlayer player(TouchScript::Parse(R"({
        "pressureSupported": true,
        "gestures": [
            {"type": "drag", "at": 0.375, "id": 1, "from": [0, 0], "to": [200, 100], "duration": 0.25},
            {"type": "tap", "at": 0.0, "position": [10, 20]},
            {"type": "twoFinger", "at": 0.75, "ids": [2, 3], "from": [[0, 0], [100, 0]],
             "to": [[0, 100], [100, 100]], "duration": 0.125}
        ]})",
                                                "inline"));
    // The script's pressure flag shows in Touches once Start has run, before any frame is stepped.
    player.Start();
    EXPECT_TRUE(Touches::IsPressureSupported());
    // Playback starts with the first frame, so a gesture at t shows in frame t / 0.125 + 1.
    const std::vector<std::string> seen = PlayFrames(9);
    // The drag at 0.375 begins in frame 4, is halfway in frame 5 and ends in frame 6. The two
    // fingers start at 0.75, frame 7, and lift in frame 8, leaving frame 9 empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:B@10,20", "0:E@10,20",  // tap (0.05 s: up next frame)
                                              "1:B@0,0", "1:M@100,50", "1:E@200,100",  // drag
                                              "2:B@0,0", "3:B@100,0", "2:E@0,100", "3:E@100,100"}));
    EXPECT_TRUE(player.IsFinished());
}

TEST_F(TouchScriptTest, LongPressCarriesPressureAndStopLiftsHeldFingers) {
    TouchScriptPlayer player(TouchScript::Parse(
        R"({"gestures": [{"type": "longPress", "at": 0, "id": 4, "position": [5, 5], "duration": 5, "pressure": 0.8}]})",
        "inline"));
    player.Start();
    // The press lasts 5 s, so after three frames the finger is still held and only Stop can lift
    // it.
    StepFrames(3);
    ASSERT_NE(Touches::Find(4), nullptr);
    EXPECT_FLOAT_EQ(Touches::Find(4)->pressure, 0.8f);
    player.Stop();
    // Stop only queues the release; the ended phase shows after the next frame.
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Touches::Find(4)->phase, TouchPhase::Ended);
}

TEST_F(TouchScriptTest, RefusesBadScriptsNamingTheGesture) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message is a fragment that the full error text must contain. In the overlap case the
    // long press holds finger 0 from 0 to 2 s, and the tap at 1 s uses the same default finger. In
    // the last case 3e38 + 3e38 exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"[1]", "expected an object"},
        {R"({"gestures": 3})", "\"gestures\" must be a list"},
        {R"({"gestures": [{"type": "swipe", "at": 0}]})", "gesture 0: field \"type\""},
        {R"({"gestures": [{"type": "tap", "at": 0}]})", "gesture 0: field \"position\" is missing"},
        {R"({"gestures": [{"type": "tap", "at": 0, "position": [1]}]})", "must be [x, y]"},
        {R"({"gestures": [{"type": "drag", "at": 0, "from": [0,0], "to": [1,1]}]})",
         "\"duration\" is missing"},
        {R"({"gestures": [{"type": "tap", "at": -1, "position": [0,0]}]})", "must not be negative"},
        {R"({"gestures": [{"type": "tap", "at": 0, "position": [0,0], "colour": 1}]})",
         "unknown field \"colour\""},
        {R"({"gestures": [{"type": "twoFinger", "at": 0, "ids": [1, 1], "from": [[0,0],[0,0]],
             "to": [[0,0],[0,0]], "duration": 1}]})",
         "two different fingers"},
        {R"({"gestures": [{"type": "longPress", "at": 0, "position": [0,0], "duration": 2},
                          {"type": "tap", "at": 1, "position": [0,0]}]})",
         "finger 0 is still down"},
        {"{", "not JSON"},
        // Beyond a double: the JSON library reports it as out of range, not as a syntax error.
        {R"({"gestures": [{"type": "tap", "at": 1e390, "position": [0,0]}]})", "not JSON"},
        // Finite as a double, not as a float; and a sum of two large floats that is not finite.
        {R"({"gestures": [{"type": "tap", "at": 1e100, "position": [0,0]}]})", "field \"at\" must be finite"},
        {R"({"gestures": [{"type": "drag", "at": 3e38, "duration": 3e38, "from": [0,0], "to": [1,1]}]})",
         "ends the gesture beyond the largest time"},
    };
    for (const Case& c : cases) {
        try {
            TouchScript::Parse(c.json, "bad.json");
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("bad.json"), std::string::npos) << error.what();
        }
    }
}

TEST_F(TouchScriptTest, LoadsFromFileAndNamesMissingFile) {
    test::TempFolder folder;
    const auto path = folder.Path() / "touches.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(path) << R"({"gestures": [{"type": "tap", "at": 0.25, "position": [1, 2]}]})";
    const TouchScript script = TouchScript::Load(path);
    ASSERT_EQ(script.GetStrokes().size(), 1u);
    // The tap starts at 0.25 and lasts 0.05 s, so the script ends at 0.3.
    EXPECT_FLOAT_EQ(script.GetDuration(), 0.3f);
    EXPECT_THROW(
        {
            try {
                TouchScript::Load(folder.Path() / "none.json");
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("none.json"), std::string::npos);
                // Rethrown so that EXPECT_THROW still sees the exception after its text has been
                // checked.
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace engine::ui
