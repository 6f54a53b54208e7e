#pragma once
// The touch source of the frame loop: the fingers on the screen this frame, each with its id,
// position, movement since the previous frame, pressure and phase. Input arrives between frames
// (from a device, a test or a TouchScript) as Down / Move / Up / Cancel calls; the frame that
// follows sees the changes. Main thread only.
//
// Positions are screen pixels, origin at the lower-left corner, y up. Positions outside the screen
// are kept as they are: the raycast simply finds nothing there.
//
// The changes are taken at the start of every frame (an early frame hook), so a frame that nobody
// reads still consumes its input.
//
// Each call changes a finger at most once per frame: a Down and an Up queued between the same two
// frames become a Began frame followed by an Ended frame, so a tap never vanishes unseen. A Move or
// Up for an id that is not down, and a Down for an id that is, are refused with a warning.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include <glm/vec2.hpp>

namespace engine::ui {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};  // since the previous frame
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    TouchPhase phase = TouchPhase::Began;
};

class Touches {
public:
    // At most this many fingers at once; further Downs are refused with a warning.
    static constexpr std::size_t kMaxTouches = 16;

    static void Down(int fingerId, glm::vec2 position, float pressure = 1.0f);
    static void Move(int fingerId, glm::vec2 position, float pressure = 1.0f);
    // Ends the touch at its last position.
    static void Up(int fingerId);
    static void Cancel(int fingerId);

    // This frame's touches in the order they went down, ended ones included (for one frame).
    static std::span<const Touch> GetTouches();
    static std::size_t GetTouchCount() { return GetTouches().size(); }
    // nullptr when that id is not on the screen this frame.
    static const Touch* Find(int fingerId);

    // The primary pointer: the first touch, or where the last one was when none is down.
    static glm::vec2 GetPrimaryPosition();

    // Whether the device reports pressure (off by default, as on most phones).
    static bool IsPressureSupported();
    static void SetPressureSupported(bool supported);

    // A source polled at the start of each frame's first read, before the queued changes are
    // applied, with the frame's game time: what it feeds takes effect in that same frame. One at a
    // time; the returned id removes it (RemoveFeeder ignores ids that are no longer current).
    using Feeder = std::function<void(float gameTime)>;
    static std::uint64_t SetFeeder(Feeder feeder);
    static void RemoveFeeder(std::uint64_t id);

    // Drops every touch, queued change and the feeder; pressure support off. For tests.
    static void Reset();
};

}  // namespace engine::ui
