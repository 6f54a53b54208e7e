#pragma once
// A screen-space canvas of 1080 x 1920 pixels at scale one with an event system, on the manual
// clock, and helpers that drive fingers through the touch source frame by frame. Screen positions
// are pixels from the lower-left corner; canvas units equal pixels.
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectNode.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {

class PointerTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr glm::vec2 kScreen{1080.0f, 1920.0f};

    // An active child with a rect node of that size whose centre sits at the screen point (when
    // the parent is the canvas or a node centred like it) and, with `hit`, a raycast-target image.
    ui::RectNode& AddBox(Node& parent, const std::string& name, glm::vec2 screenCenter, glm::vec2 size,
                         bool hit = true);
    ui::RectNode& AddBox(const std::string& name, glm::vec2 screenCenter, glm::vec2 size, bool hit = true) {
        return AddBox(canvas->GetNode(), name, screenCenter, size, hit);
    }

    // Each runs frames of kFrame: the finger goes down and stays one frame.
    void Down(int id, glm::vec2 at, float pressure = 1.0f);
    // Moves in `steps` equal frames to the target.
    void MoveTo(int id, glm::vec2 to, int steps = 1);
    void Up(int id);
    // Holds still for this many seconds of frames.
    void Hold(float seconds);
    void Tap(int id, glm::vec2 at) {
        Down(id, at);
        Up(id);
    }

    ui::Canvas* canvas = nullptr;
    ui::EventSystem* events = nullptr;
    glm::vec2 last[16]{};
};

}  // namespace engine::test
