/*
 * Turns scripted finger gestures into engine frames. Setup builds a canvas and an event system on
 * an empty touch source, and boxes are then placed by screen position. Down, MoveTo and Up each
 * change the touch source first and then step a frame, so the UI sees one touch state per frame.
 * The last position of each finger is kept between calls, because MoveTo starts from it.
 */
#include "tests/support/input/PointerFixture.h"

#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/ui/Image.h"
#include "engine/ui/Touches.h"

namespace engine::test {

void PointerTest::SetUp() {
    EngineTest::SetUp();
    ui::Touches::Reset();
    SceneObject* root = SceneObject::Create("Canvas");
    canvas = root->AddComponent<ui::Canvas>();
    canvas->SetScreenSize(glm::ivec2(kScreen));
    canvas->SetScaleFactor(1.0f);
    events = SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
}

void PointerTest::TearDown() {
    ui::Touches::Reset();
    EngineTest::TearDown();
}

ui::RectNode& PointerTest::AddBox(Node& parent, const std::string& name, glm::vec2 screenCenter,
                                  glm::vec2 size, bool hit) {
    SceneObject* o = SceneObject::Create(name, &parent);
    auto* rect = o->AddComponent<ui::RectNode>();
    rect->SetSizeDelta(size);
    // Relative to the parent's centre, which for the canvas is the screen centre.
    glm::vec2 parentCenter = kScreen * 0.5f;
    // The walk stops at the canvas node, whose centre is already counted. A parent at local (100,
    // 0) has its centre at (640, 960), so a box wanted at (700, 960) gets the anchored position
    // (60, 0).
    for (const Node* n = &parent; n && !n->GetSceneObject().GetComponent<ui::Canvas>(); n = n->GetParent())
        parentCenter += glm::vec2(n->GetLocalPosition());
    rect->SetAnchoredPosition(screenCenter - parentCenter);
    if (hit) o->AddComponent<ui::Image>();
    return *rect;
}

void PointerTest::Down(int id, glm::vec2 at, float pressure) {
    ui::Touches::Down(id, at, pressure);
    // The id also indexes `last`, so it must lie in 0..15.
    last[id] = at;
    FrameLoop::Step(kFrame);
}

void PointerTest::MoveTo(int id, glm::vec2 to, int steps) {
    const glm::vec2 from = last[id];
    for (int i = 1; i <= steps; ++i) {
        ui::Touches::Move(id, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        FrameLoop::Step(kFrame);
    }
    last[id] = to;
}

void PointerTest::Up(int id) {
    ui::Touches::Up(id);
    FrameLoop::Step(kFrame);
}

void PointerTest::Hold(float seconds) {
    // Rounds up to whole frames; the small subtraction absorbs float error, so a quotient of
    // 30.00001 gives 30 frames and not 31.
    const int frames = static_cast<int>(std::ceil(seconds / kFrame - 1e-4f));
    StepFrames(frames);
}

}  // namespace engine::test
