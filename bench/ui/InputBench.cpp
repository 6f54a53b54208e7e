// The pointer event system under load: 10 fingers dragging over a UI of 1,000 raycast targets,
// against a flat loop that tests the same screen rectangles (the least any raycast can do), and
// the joystick's per-frame path. Each benchmark reports heap allocations per frame.
//
//   orn_bench_input   (compare EventSystemFrame - EmptyFrame with FlatRectLoop: the ratio is the
//                      cost of the hierarchy walk, transforms, handler look-up and delivery)
#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Ratios.h"
#include "bench/tasks/AllocationCounter.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Touches.h"
#include "shell/ui/JoystickComponent.h"

// Heap allocations of this program, counted by bench/tasks/AllocationCounter.cpp.
using bench::Allocations;

namespace {

using namespace engine;

constexpr int kFingers = 10;
constexpr glm::vec2 kScreen{1080, 1920};

// Counts drags, so that delivery has a real target.
class DragCounter : public Component, public ui::IPointerDownHandler, public ui::IDragHandler {
public:
    void OnPointerDown(ui::PointerEventData&) override {}
    void OnDrag(ui::PointerEventData& e) override { sum += e.delta.x; }
    float sum = 0;
};

struct Scene1000 {
    ui::Canvas* canvas = nullptr;
    ui::EventSystem* events = nullptr;
    std::vector<ui::Rect> screenRects;  // every target's rectangle in screen pixels, draw order
    std::array<glm::vec2, kFingers> fingers{};

    // 10 panels of 10 rows of 9 items: 10 + 100 + 900 = 1,010 nodes, each a raycast target.
    Scene1000() {
        World::Reset();
        ui::Touches::Reset();
        SceneObject* root = SceneObject::Create("Canvas");
        canvas = root->AddComponent<ui::Canvas>();
        canvas->SetScreenSize(glm::ivec2(kScreen));
        canvas->SetScaleFactor(1.0f);
        events = SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
        auto add = [&](Node& parent, glm::vec2 centre, glm::vec2 size, glm::vec2 parentCentre) {
            SceneObject* o = SceneObject::Create("Node", &parent);
            auto* rect = o->AddComponent<ui::RectNode>();
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(centre - parentCentre);
            o->AddComponent<ui::Image>();
            o->AddComponent<DragCounter>();
            screenRects.push_back({centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y});
            return o;
        };
        for (int p = 0; p < 10; ++p) {
            const glm::vec2 pc{540, 96 + 192.0f * static_cast<float>(p)};
            SceneObject* panel = add(root->GetNode(), pc, {1080, 190}, kScreen * 0.5f);
            for (int r = 0; r < 10; ++r) {
                const glm::vec2 rc{540, pc.y - 85 + 19.0f * static_cast<float>(r)};
                SceneObject* row = add(panel->GetNode(), rc, {1080, 18}, pc);
                for (int i = 0; i < 9; ++i)
                    add(row->GetNode(), {60 + 120.0f * static_cast<float>(i), rc.y}, {110, 16}, rc);
            }
        }
        for (int f = 0; f < kFingers; ++f) {
            fingers[f] = {65 + 100.0f * static_cast<float>(f), 200 + 150.0f * static_cast<float>(f)};
            ui::Touches::Down(f, fingers[f]);
        }
        FrameLoop::Step(1.0f / 60);
        // Past the drag threshold, so that every frame delivers drags.
        for (int f = 0; f < kFingers; ++f) ui::Touches::Move(f, fingers[f] + glm::vec2(12, 0));
        FrameLoop::Step(1.0f / 60);
    }
    ~Scene1000() {
        ui::Touches::Reset();
        World::Reset();
    }
    void Wiggle(int frame) {
        const float dx = (frame & 1) ? 12.0f : 13.0f;
        for (int f = 0; f < kFingers; ++f) ui::Touches::Move(f, fingers[f] + glm::vec2(dx, 0));
    }
};

void Report(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(Allocations() - before) /
                                                        static_cast<double>(state.iterations()));
}

void BM_EventSystemFrame(benchmark::State& state) {
    Scene1000 scene;
    int frame = 0;
    for (int warm = 0; warm < 10; ++warm) {
        scene.Wiggle(frame++);
        FrameLoop::Step(1.0f / 60);
    }
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        scene.Wiggle(frame++);
        FrameLoop::Step(1.0f / 60);
    }
    Report(state, before);
    if (scene.events->GetPointer(0) == nullptr || !scene.events->GetPointer(0)->dragging)
        state.SkipWithError("the fingers are not dragging");
}
BENCHMARK(BM_EventSystemFrame);

// The same scene and fingers with the event system off: what the frame loop itself costs.
void BM_EmptyFrame(benchmark::State& state) {
    Scene1000 scene;
    scene.events->SetEnabled(false);
    int frame = 0;
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        scene.Wiggle(frame++);
        FrameLoop::Step(1.0f / 60);
    }
    Report(state, before);
}
BENCHMARK(BM_EmptyFrame);

// The floor: each finger against every screen rectangle, the last one containing it wins.
void BM_FlatRectLoop(benchmark::State& state) {
    Scene1000 scene;
    const std::vector<ui::Rect>& rects = scene.screenRects;
    std::array<int, kFingers> hits{};
    int frame = 0;
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        const float dx = (frame++ & 1) ? 12.0f : 13.0f;
        for (int f = 0; f < kFingers; ++f) {
            const glm::vec2 p = scene.fingers[f] + glm::vec2(dx, 0);
            int hit = -1;
            for (std::size_t r = 0; r < rects.size(); ++r) {
                const ui::Rect& q = rects[r];
                if (p.x >= q.x && p.y >= q.y && p.x <= q.x + q.width && p.y <= q.y + q.height)
                    hit = static_cast<int>(r);
            }
            hits[f] = hit;
        }
        benchmark::DoNotOptimize(hits);
    }
    Report(state, before);
}
BENCHMARK(BM_FlatRectLoop);

void BM_JoystickFrame(benchmark::State& state) {
    World::Reset();
    ui::Touches::Reset();
    SceneObject* root = SceneObject::Create("Canvas");
    auto* canvas = root->AddComponent<ui::Canvas>();
    canvas->SetScreenSize(glm::ivec2(kScreen));
    canvas->SetScaleFactor(1.0f);
    SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    SceneObject* area = SceneObject::Create("Area", &root->GetNode());
    area->AddComponent<ui::RectNode>()->SetSizeDelta(kScreen);
    area->AddComponent<ui::Image>();
    SceneObject* base = SceneObject::Create("Base", &area->GetNode());
    auto* baseRect = base->AddComponent<ui::RectNode>();
    baseRect->SetAnchoredPosition({-300, -500});
    SceneObject* knob = SceneObject::Create("Knob", &base->GetNode());
    auto* knobRect = knob->AddComponent<ui::RectNode>();
    SceneObject* dir = SceneObject::Create("Dir", &base->GetNode());
    auto* stick = area->AddComponent<JoystickComponent>();
    stick->rectJoyBg = baseRect;
    stick->rectJoyTouch = knobRect;
    stick->rectJoyTouchDir = dir;
    stick->IsFollowMouse = true;
    glm::vec2 sum{0.0f};
    stick->onMove = [&sum](glm::vec2 v, float) { sum += v; };
    const glm::vec2 start{240, 460};
    FrameLoop::Step(1.0f / 60);
    ui::Touches::Down(0, start);
    FrameLoop::Step(1.0f / 60);
    int frame = 0;
    auto move = [&] {
        const float a = static_cast<float>(frame++) * 0.1f;
        ui::Touches::Move(0, start + glm::vec2(std::cos(a), std::sin(a)) * 150.0f);
        FrameLoop::Step(1.0f / 60);
    };
    for (int warm = 0; warm < 10; ++warm) move();
    const std::uint64_t before = Allocations();
    for (auto _ : state) move();
    Report(state, before);
    benchmark::DoNotOptimize(sum);
    if (!stick->isDrag) state.SkipWithError("the joystick is not dragged");
    ui::Touches::Reset();
    World::Reset();
}
BENCHMARK(BM_JoystickFrame);

}  // namespace

// The event system's work (its frame less an empty frame) over the flat loop (goal <= 3).
int main(int argc, char** argv) {
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"pointer_events", "BM_EventSystemFrame", "BM_FlatRectLoop", "cpu", "BM_EmptyFrame"},
        });
}
