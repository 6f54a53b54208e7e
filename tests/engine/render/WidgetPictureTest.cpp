// The content widgets as the screenshot renderer draws them, driven by scripted touches: pixels at
// a few points of each picture against what the widget must show there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Texture.h"
#include "engine/core/SceneObject.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"
#include "tests/support/input/PointerFixture.h"

namespace engine::render {
namespace {

using glm::u8vec4;
using ui::RectNode;

constexpr u8vec4 kBlue{0, 0, 255, 255};
constexpr u8vec4 kRed{255, 0, 0, 255};
constexpr u8vec4 kGreen{0, 255, 0, 255};
constexpr u8vec4 kClear{0, 0, 0, 0};

// A 12x12 frame: 4 blue pixels on every side around a 4x4 centre whose left half is red and right
// half green, so a stretched centre and a tiled one look different.
std::shared_ptr<const SpriteAtlas> FrameAtlas(int border = 4) {
    std::vector<std::uint8_t> pixels(12 * 12 * 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool edge = x < 4 || x >= 8 || y < 4 || y >= 8;
            const u8vec4 c = edge ? kBlue : x < 6 ? kRed : kGreen;
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y * 12 + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    auto texture = std::make_shared<Texture>("frame", 12, 12, std::move(pixels));
    Sprite sprite{"frame", 0, 0, 12, 12, border, border, border, border};
    return std::make_shared<SpriteAtlas>("Frames", texture, std::vector<Sprite>{sprite});
}

bool Near(u8vec4 a, u8vec4 b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 40) return false;
    return true;
}

class WidgetPictureTest : public test::PointerTest {
protected:
    // The picture's pixel at a screen point (origin lower-left, as touches are given).
    u8vec4 At(const Picture& p, glm::vec2 screen) const {
        return p.At(static_cast<int>(screen.x), p.height - 1 - static_cast<int>(screen.y));
    }
    Picture Render() {
        Picture picture = RenderCanvas(*canvas);
        if (const char* dir = std::getenv("ORN_PICTURES_DIR"); dir && *dir)
            WritePng(
                picture,
                std::filesystem::path(dir) /
                    (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png"));
        return picture;
    }
    ui::NineSliceImage& Sliced(glm::vec2 center, glm::vec2 size, std::shared_ptr<const SpriteAtlas> atlas) {
        RectNode& box = AddBox("Sliced", center, size, false);
        auto* image = box.GetSceneObject().AddComponent<ui::NineSliceImage>();
        image->SetSprite(ui::SpriteRef::Named(std::move(atlas), "frame"));
        return *image;
    }
};

TEST_F(WidgetPictureTest, NineSliceKeepsItsBordersAndStretchesOrTilesItsCentre) {
    // 200 x 100 with its lower-left corner at (100, 100).
    Sliced({200, 150}, {200, 100}, FrameAtlas());
    ui::NineSliceImage& tiled = Sliced({600, 150}, {200, 100}, FrameAtlas());
    tiled.SetCenter(ui::SliceCenter::Tile);
    ui::NineSliceImage& frameOnly = Sliced({200, 450}, {200, 100}, FrameAtlas());
    frameOnly.SetFillCenter(false);
    ui::NineSliceImage& tiny = Sliced({600, 450}, {6, 6}, FrameAtlas());
    const Picture p = Render();

    // Borders stay 4 pixels wide however far the image stretches.
    EXPECT_TRUE(Near(At(p, {101.5f, 101.5f}), kBlue));  // corner
    EXPECT_TRUE(Near(At(p, {200, 102.5f}), kBlue));     // bottom edge
    EXPECT_TRUE(Near(At(p, {200, 197.5f}), kBlue));     // top edge
    EXPECT_FALSE(Near(At(p, {200, 110}), kBlue));       // already the centre
    EXPECT_FALSE(Near(At(p, {110, 150}), kBlue));
    // The stretched centre: its red half fills the left half, its green half the right.
    EXPECT_TRUE(Near(At(p, {140, 150}), kRed));
    EXPECT_TRUE(Near(At(p, {260, 150}), kGreen));
    // The tiled centre repeats 4-pixel tiles from its corner: red, red, green, green, red, ...
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(Near(At(p, {504.5f + 4.0f * k, 150}), kRed)) << k;
        EXPECT_TRUE(Near(At(p, {506.5f + 4.0f * k, 150}), kGreen)) << k;
    }
    // Without its centre only the frame is drawn.
    EXPECT_TRUE(Near(At(p, {101.5f, 450}), kBlue));
    EXPECT_EQ(At(p, {200, 450}), kClear);
    // A rectangle smaller than both borders shares itself between them: all frame, no centre.
    EXPECT_TRUE(Near(At(p, {598.5f, 448.5f}), kBlue));
    EXPECT_TRUE(Near(At(p, {601.5f, 451.5f}), kBlue));
    const auto slices = tiny.GetSlices(RectNode::Of(tiny.GetSceneObject())->GetRect());
    float width = 0;
    for (const auto& s : slices)
        if (s.target.y == slices.front().target.y) width += s.target.width;
    EXPECT_FLOAT_EQ(width, 6.0f);
}

class ScrollPictureTest : public WidgetPictureTest {
protected:
    void SetUp() override {
        WidgetPictureTest::SetUp();
        // A 400 x 400 view centred on the screen over a 400 x 1200 list of six 200-high rows,
        // top row first: red, green, blue, red, green, blue.
        RectNode& view = AddBox("View", {540, 960}, {400, 400});
        view.GetSceneObject().GetComponent<ui::Image>()->SetColor({0.5f, 0.5f, 0.5f, 1});
        view.GetSceneObject().AddComponent<ui::RectMask>();
        auto* content = SceneObject::Create("Content", &view.GetNode())->AddComponent<RectNode>();
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 1200});
        content->SetAnchoredPosition({0, 0});
        const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        for (int i = 0; i < 6; ++i) {
            auto* row =
                SceneObject::Create("Row" + std::to_string(i), &content->GetNode())->AddComponent<RectNode>();
            row->SetAnchorMin({0, 1});
            row->SetAnchorMax({1, 1});
            row->SetPivot({0.5f, 1});
            row->SetSizeDelta({0, 200});
            row->SetAnchoredPosition({0, -200.0f * static_cast<float>(i)});
            row->GetSceneObject().AddComponent<ui::Image>()->SetColor(colours[i % 3]);
        }
        scroll = view.GetSceneObject().AddComponent<ui::ScrollView>();
        scroll->SetContent(content);
    }
    ui::ScrollView* scroll = nullptr;
    // The view spans x 340..740, y 760..1160 on the screen.
    static constexpr glm::vec2 kTopRow{540, 1060};
    static constexpr glm::vec2 kBottomRow{540, 860};
    static constexpr glm::vec2 kAboveView{540, 1260};
    static constexpr glm::vec2 kBelowView{540, 660};
};

TEST_F(ScrollPictureTest, TheMaskClipsTheListAndADragScrollsIt) {
    Picture p = Render();
    EXPECT_TRUE(Near(At(p, kTopRow), kRed));
    EXPECT_TRUE(Near(At(p, kBottomRow), kGreen));
    // Rows 2..5 lie below the view: clipped, and a tap there does not reach them.
    EXPECT_EQ(At(p, kBelowView), kClear);
    EXPECT_EQ(At(p, kAboveView), kClear);
    EXPECT_FALSE(ui::EventSystem::Raycast(kBelowView).IsValid());
    EXPECT_FLOAT_EQ(scroll->GetNormalizedPosition().y, 1.0f);

    // Drag up by 300 pixels, then hold still so that the release starts no glide.
    Down(0, {540, 800});
    MoveTo(0, {540, 1100}, 10);
    Hold(0.5f);
    Up(0);
    // The content moved with the finger: the view now shows 300..700 of the list (rows 1, 2, 3).
    p = Render();
    EXPECT_TRUE(Near(At(p, {540, 1150}), kGreen));  // row 1's lower part at the view's top
    EXPECT_TRUE(Near(At(p, {540, 1040}), kBlue));   // row 2
    EXPECT_TRUE(Near(At(p, {540, 770}), kRed));     // row 3 at the bottom
    EXPECT_EQ(At(p, kAboveView), kClear);           // row 0 went up and out of sight
    EXPECT_NEAR(scroll->GetNormalizedPosition().y, 1.0f - 300.0f / 800.0f, 0.01f);
    // What is scrolled into view takes taps again; what is scrolled out does not.
    EXPECT_EQ(ui::EventSystem::Raycast({540, 1040}).object->GetName(), "Row2");
    EXPECT_EQ(ui::EventSystem::Raycast(kAboveView).object.Get(), nullptr);
}

TEST_F(ScrollPictureTest, AFlingGlidesOnSlowsDownAndStopsAtTheEnd) {
    Down(0, {540, 800});
    MoveTo(0, {540, 1000}, 4);  // fast: 200 pixels in four frames
    Up(0);
    const float released = scroll->GetNormalizedPosition().y;
    const float speed = scroll->GetVelocity().y;
    EXPECT_GT(speed, 1000.0f);
    Hold(0.1f);
    EXPECT_LT(scroll->GetNormalizedPosition().y, released);  // still moving on its own
    EXPECT_LT(scroll->GetVelocity().y, speed);               // and slowing
    Hold(5.0f);
    EXPECT_EQ(scroll->GetVelocity(), glm::vec2(0.0f));
    // Never beyond the list's end: the last row's bottom is at the view's bottom at most.
    EXPECT_GE(scroll->GetNormalizedPosition().y, 0.0f);
    const Picture p = Render();
    EXPECT_FALSE(Near(At(p, {540, 765}), kClear));

    // Without inertia the list stops where the finger left it.
    scroll->inertia = false;
    scroll->SetNormalizedPosition({0, 1});
    Down(0, {540, 800});
    MoveTo(0, {540, 1000}, 4);
    Up(0);
    const float stopped = scroll->GetNormalizedPosition().y;
    Hold(0.5f);
    EXPECT_FLOAT_EQ(scroll->GetNormalizedPosition().y, stopped);
}

TEST_F(WidgetPictureTest, AFilledImageDrawsOnlyItsShareFromItsOrigin) {
    struct Case {
        const char* what;
        glm::vec2 center;
        ui::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        std::vector<glm::vec2> filled, empty;
    };
    using M = ui::FillMethod;
    // Boxes of 200 x 200 (the bars 200 x 100); points well inside the expected and the cut-away part.
    const std::vector<Case> cases{
        {"quarter bar from the left",
         {150, 1800},
         M::Horizontal,
         0,
         true,
         0.25f,
         {{60, 1800}},
         {{110, 1800}}},
        {"quarter bar from the right",
         {450, 1800},
         M::Horizontal,
         1,
         true,
         0.25f,
         {{540, 1800}},
         {{490, 1800}}},
        {"half bar from the bottom", {750, 1800}, M::Vertical, 0, true, 0.5f, {{750, 1770}}, {{750, 1830}}},
        {"half bar from the top", {1000, 1800}, M::Vertical, 1, true, 0.5f, {{1000, 1830}}, {{1000, 1770}}},
        // From the bottom, clockwise on the screen: down, then left.
        {"quarter sweep clockwise",
         {150, 1500},
         M::Radial360,
         0,
         true,
         0.25f,
         {{100, 1450}},
         {{200, 1450}, {100, 1550}, {200, 1550}}},
        {"quarter sweep counter-clockwise",
         {450, 1500},
         M::Radial360,
         0,
         false,
         0.25f,
         {{500, 1450}},
         {{400, 1450}, {400, 1550}}},
        {"three quarters from the top",
         {750, 1500},
         M::Radial360,
         2,
         true,
         0.75f,
         {{800, 1550}, {800, 1450}, {700, 1450}},
         {{700, 1550}}},
        // Pivot on the lower-left corner, sweeping from straight up towards the right: the upper-left
        // half of the box.
        {"corner fan", {150, 1200}, M::Radial90, 0, true, 0.5f, {{70, 1280}}, {{230, 1120}}},
        // Pivot on the bottom edge's middle, from pointing left round to straight up: the left half.
        {"half fan on the bottom edge",
         {450, 1200},
         M::Radial180,
         0,
         true,
         0.5f,
         {{400, 1150}},
         {{500, 1150}}},
        {"empty", {750, 1200}, M::Radial360, 0, true, 0.0f, {}, {{750, 1200}, {700, 1150}}},
        {"full", {1000, 1200}, M::Radial90, 3, false, 1.0f, {{940, 1140}, {1060, 1260}}, {}},
    };
    for (const Case& c : cases) {
        const bool bar = c.method == M::Horizontal || c.method == M::Vertical;
        RectNode& box = AddBox(c.what, c.center, bar ? glm::vec2(200, 100) : glm::vec2(200, 200), false);
        auto* image = box.GetSceneObject().AddComponent<ui::Image>();
        image->SetColor({1, 0, 0, 1});
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillClockwise(c.clockwise);
        image->SetFillAmount(c.amount);
    }
    // A sprite is cut the same way: the left half of the frame sprite, blue border and red centre.
    RectNode& spriteBox = AddBox("sprite", {450, 900}, {200, 200}, false);
    auto* sprite = spriteBox.GetSceneObject().AddComponent<ui::Image>();
    sprite->SetSprite(ui::SpriteRef::Named(FrameAtlas(), "frame"));
    sprite->SetFillAmount(0.5f);

    const Picture p = Render();
    for (const Case& c : cases) {
        for (glm::vec2 at : c.filled)
            EXPECT_TRUE(Near(At(p, at), kRed)) << c.what << " at " << at.x << "," << at.y;
        for (glm::vec2 at : c.empty)
            EXPECT_TRUE(Near(At(p, at), kClear)) << c.what << " at " << at.x << "," << at.y;
    }
    EXPECT_TRUE(Near(At(p, {360, 900}), kBlue));
    EXPECT_TRUE(Near(At(p, {435, 900}), kRed));
    EXPECT_TRUE(Near(At(p, {500, 900}), kClear));
}

TEST(ImageFill, AmountsClampAndOriginsMustExistForTheMethod) {
    ui::Image image;
    image.SetFillAmount(1.5f);
    EXPECT_EQ(image.GetFillAmount(), 1.0f);
    EXPECT_FALSE(image.IsPartlyFilled());
    image.SetFillAmount(-0.5f);
    EXPECT_EQ(image.GetFillAmount(), 0.0f);
    image.SetFillAmount(std::nanf(""));
    EXPECT_EQ(image.GetFillAmount(), 0.0f);
    EXPECT_THROW(image.SetFillOrigin(2), std::invalid_argument);  // a bar has two ends
    image.SetFillMethod(ui::FillMethod::Radial90);
    image.SetFillOrigin(3);
    // Back to a bar: corner 3 has no meaning there, so the fill starts at the first end again.
    image.SetFillMethod(ui::FillMethod::Vertical);
    EXPECT_EQ(image.GetFillOrigin(), 0);
    EXPECT_THROW(image.SetFillOrigin(-1), std::invalid_argument);
}

TEST_F(WidgetPictureTest, TogglesOfAGroupShowOneCheckAndAClickMovesIt) {
    auto* group = SceneObject::Create("Group", &canvas->GetNode())->AddComponent<ui::ToggleGroup>();
    std::vector<ui::Toggle*> toggles;
    std::vector<int> changes(3, 0);
    for (int i = 0; i < 3; ++i) {
        RectNode& box = AddBox("Toggle" + std::to_string(i), {240.0f + 300.0f * i, 960}, {200, 200});
        box.GetSceneObject().GetComponent<ui::Image>()->SetColor({0.5f, 0.5f, 0.5f, 1});
        RectNode& check = AddBox(box.GetNode(), "Check", {240.0f + 300.0f * i, 960}, {100, 100}, true);
        auto* mark = check.GetSceneObject().GetComponent<ui::Image>();
        mark->SetColor({0, 1, 0, 1});
        mark->SetRaycastTarget(false);
        auto* toggle = box.GetSceneObject().AddComponent<ui::Toggle>();
        toggle->SetGraphic(mark);
        toggle->SetIsOnWithoutNotify(i == 0);
        toggle->SetGroup(group);
        toggle->AddValueListener([&changes, i](bool) { ++changes[i]; });
        toggles.push_back(toggle);
    }
    const auto checked = [&](const Picture& p, int i) {
        return Near(At(p, {240.0f + 300.0f * i, 960}), kGreen);
    };
    Picture p = Render();
    EXPECT_TRUE(checked(p, 0));
    EXPECT_FALSE(checked(p, 1));
    EXPECT_TRUE(Near(At(p, {300 + 240, 960}), {128, 128, 128, 255}));

    Tap(0, {840, 960});  // the third
    p = Render();
    EXPECT_FALSE(checked(p, 0));
    EXPECT_TRUE(checked(p, 2));
    EXPECT_EQ(group->GetActiveToggle(), toggles[2]);
    EXPECT_EQ(changes, (std::vector<int>{1, 0, 1}));

    // The one that is on cannot be clicked off in a group that keeps one on...
    Tap(0, {840, 960});
    EXPECT_TRUE(toggles[2]->GetIsOn());
    // ...but can when the group allows it, and code may clear the group either way.
    group->allowSwitchOff = true;
    Tap(0, {840, 960});
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_FALSE(checked(Render(), 2));
    group->allowSwitchOff = false;
    toggles[1]->SetIsOn(true);
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());
    // A destroyed toggle leaves the group.
    SceneObject::DestroyImmediate(&toggles[1]->GetSceneObject());
    EXPECT_EQ(group->GetToggles().size(), 2u);
}

}  // namespace
}  // namespace engine::render
