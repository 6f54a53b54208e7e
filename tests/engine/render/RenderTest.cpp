/*
 * Renders canvases, text and single glyphs to pictures in memory and judges them by their pixels.
 * The canvas tests lay out rectangles in pixels from the top-left corner of a 400 x 200 canvas, so
 * the numbers passed to Box can be compared directly with the coordinates read from a Picture. The
 * rich text test compares markup strings without drawing, and the glyph test compares each
 * character with the box drawn for a missing one.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::render {
namespace {

using ui::RectNode;

class RenderTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = SceneObject::Create("Canvas");
        canvas = root->AddComponent<ui::Canvas>();
        canvas->SetScreenSize({400, 200});
    }
    // A rect at pixel position (x, y) from the top-left, w x h, under `parent`.
    RectNode& Box(Node& parent, const char* name, float x, float y, float w, float h) {
        auto* r = SceneObject::Create(name, &parent)->AddComponent<RectNode>();
        // Anchors and pivot all sit at the parent's top-left corner. UI coordinates grow upwards,
        // so a y of 90 pixels down becomes an anchored position of -90.
        r->SetAnchorMin({0, 1});
        r->SetAnchorMax({0, 1});
        r->SetPivot({0, 1});
        r->SetAnchoredPosition({x, -y});
        r->SetSizeDelta({w, h});
        return *r;
    }
    ui::Image& Fill(RectNode& r, glm::vec4 color) {
        auto* image = r.GetSceneObject().AddComponent<ui::Image>();
        image->SetColor(color);
        return *image;
    }
    // Pixels of row y whose alpha is above half, between x0 and x1.
    static int Covered(const Picture& p, int y, int x0, int x1) {
        int n = 0;
        // Only alpha counts here, whatever the colour, and x1 itself is left out.
        for (int x = x0; x < x1; ++x) n += p.At(x, y).a > 127;
        return n;
    }
    SceneObject* root = nullptr;
    ui::Canvas* canvas = nullptr;
};

TEST_F(RenderTest, SliderFillCoversItsShareOfTheBar) {
    RectNode& bar = Box(root->GetNode(), "Bar", 50, 90, 300, 20);
    auto* slider = bar.GetSceneObject().AddComponent<ui::Slider>();
    auto* fill = SceneObject::Create("Fill", &bar.GetNode())->AddComponent<RectNode>();
    // Both x anchors are 0, so the fill starts with full height but no width; what the picture
    // shows comes from the slider moving it.
    fill->SetAnchorMin({0, 0});
    fill->SetAnchorMax({0, 1});
    fill->SetOffsetMin({0, 0});
    fill->SetOffsetMax({0, 0});
    Fill(*fill, {1, 0, 0, 1});
    slider->SetFillRect(fill);
    for (const float value : {0.0f, 0.5f, 0.8f, 1.0f}) {
        slider->SetValue(value);
        const Picture p = RenderCanvas(*canvas);
        // The bar spans x 50 to 350 and has no image of its own, so row 100 counts the fill alone:
        // 0.8 gives 240 pixels, with 2 allowed for soft edges.
        EXPECT_NEAR(Covered(p, 100, 0, 400), 300 * value, 2.0) << value;
        EXPECT_EQ(Covered(p, 100, 0, 50), 0);  // the fill starts at the bar's left edge
    }
}

TEST_F(RenderTest, ZeroScaleHidesASubtreeAndGroupAlphaFadesIt) {
    RectNode& panel = Box(root->GetNode(), "Panel", 100, 50, 200, 100);
    Fill(panel, {0, 0, 1, 1});
    RectNode& inner = Box(panel.GetNode(), "Inner", 10, 10, 50, 50);
    Fill(inner, {0, 1, 0, 1});
    // Inner covers x 110 to 160 and y 60 to 110, so (120, 70) lies in both rectangles, while (200,
    // 130) below lies in the panel only.
    EXPECT_EQ(RenderCanvas(*canvas).At(120, 70), glm::u8vec4(0, 255, 0, 255));  // later children draw on top
    panel.GetSceneObject().AddComponent<ui::GroupAlpha>()->SetAlpha(0.5f);
    EXPECT_NEAR(RenderCanvas(*canvas).At(200, 130).a, 128, 2);
    panel.GetNode().SetLocalScale(glm::vec3(0));
    const Picture hidden = RenderCanvas(*canvas);
    // Row 70 crosses the panel and its child, so a child still drawn under the zero scale would be
    // counted.
    EXPECT_EQ(Covered(hidden, 70, 0, 400), 0);
    inner.GetSceneObject().SetActive(false);
    panel.GetNode().SetLocalScale(glm::vec3(1));
    // With the child inactive the panel shows here again. Its alpha is still halved, yet blue
    // reads 255, so the picture's colours are not multiplied by alpha.
    EXPECT_EQ(RenderCanvas(*canvas).At(120, 70).b, 255);
}

TEST_F(RenderTest, TextStaysInsideItsRectangleAndKeepsRichTextColours) {
    RectNode& box = Box(root->GetNode(), "Label", 20, 20, 360, 160);
    auto* text = box.GetSceneObject().AddComponent<ui::Text>();
    text->SetFontSize(28);
    text->SetColor({1, 1, 1, 1});
    text->SetText("plain <color=#FF0000>红色文字</color> 더 많은 텍스트 wraps onto further lines");
    const Picture p = RenderCanvas(*canvas);
    int ink = 0, red = 0, outside = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const glm::u8vec4 c = p.At(x, y);
            // Faint edge pixels are skipped, so they count neither as ink nor as text outside the
            // box.
            if (c.a < 128) continue;
            ++ink;
            // The remaining text is white, with high green and blue, so only the tagged words can
            // pass.
            if (c.r > 200 && c.g < 60 && c.b < 60) ++red;
            if (x < 20 || x >= 380 || y < 20 || y >= 180) ++outside;
        }
    // A blank picture would pass the outside check, so a minimum of ink is required as well.
    EXPECT_GT(ink, 500);
    EXPECT_GT(red, 50);
    EXPECT_EQ(outside, 0);
}

TEST(RichTextTest, TagsBecomeSpansAndEverythingElseIsEscaped) {
    // The tag is translated, while the lone < is escaped so that the markup parser does not take
    // it for a tag.
    EXPECT_EQ(RichTextToMarkup("<color=#FF8000>[SYS:]</color> a<b"),
              "<span foreground=\"#FF8000\">[SYS:]</span> a&lt;b");
    // The italic tag is never closed in the input; the converter closes it at the end to keep the
    // markup well formed.
    EXPECT_EQ(RichTextToMarkup("<b>x</b><i>y"),
              "<span weight=\"bold\">x</span><span style=\"italic\">y</span>");
    // A colour name is not accepted as a value, so the opening tag and its closing partner both
    // stay as visible text.
    EXPECT_EQ(RichTextToMarkup("<color=red>x</color>"), "&lt;color=red&gt;x&lt;/color&gt;");
    // The size is multiplied by 1024, so 10 becomes 10240.
    EXPECT_EQ(RichTextToMarkup("<size=10>&</size>"), "<span size=\"10240\">&amp;</span>");
}

TEST(GlyphTest, FiveLanguagesRenderGlyphsNotMissingGlyphBoxes) {
    // A private-use character no font has: the box the font draws for missing glyphs.
    const Picture tofu = RenderTextInk("\U0010FFFD", 48);
    // If some font did have this character, the reference picture would not be the missing-glyph
    // box and the comparisons below would prove nothing.
    ASSERT_EQ(CountUnknownGlyphs("\U0010FFFD"), 1);
    const char* samples[] = {"检测资源信息", "檢測資源資訊", "Checking", "リソースを確認", "리소스 확인"};
    for (const char* sample : samples) {
        EXPECT_EQ(CountUnknownGlyphs(sample), 0) << sample;
        // Each character's ink differs from the box.
        std::string_view rest(sample);
        while (!rest.empty()) {
            std::size_t len = 1;
            // The first byte of a UTF-8 character tells its length: 检 starts with 0xE6, so it
            // takes three bytes. Whole characters are removed each time, so rest[0] is again a
            // first byte.
            const auto lead = static_cast<unsigned char>(rest[0]);
            if (lead >= 0xF0)
                len = 4;
            else if (lead >= 0xE0)
                len = 3;
            else if (lead >= 0xC0)
                len = 2;
            const std::string ch(rest.substr(0, len));
            rest.remove_prefix(len);
            if (ch == " ") continue;
            const Picture ink = RenderTextInk(ch, 48);
            // A different size already proves a different glyph. Equal sizes also let the loop
            // below index both buffers with the same i.
            bool same = ink.width == tofu.width && ink.height == tofu.height;
            if (same) {
                int differing = 0;
                // Index 3 in steps of 4 visits the alpha bytes. Small differences from smoothing
                // are ignored, and fewer than 10 clearly different pixels count as the same box.
                for (std::size_t i = 3; i < ink.rgba.size(); i += 4)
                    differing += std::abs(ink.rgba[i] - tofu.rgba[i]) > 64;
                same = differing < 10;
            }
            EXPECT_FALSE(same) << ch;
            int inked = 0;
            for (std::size_t i = 3; i < ink.rgba.size(); i += 4) inked += ink.rgba[i] > 127;
            // A blank picture would also differ from the box, so the glyph must have some solid
            // pixels too.
            EXPECT_GT(inked, 20) << ch;  // not empty either
        }
    }
}

}  // namespace
}  // namespace engine::render
