#pragma once
// Draws a canvas and everything active under it into an RGBA picture, and writes pictures as PNG:
// what a developer or a test asks for to see the current frame of the UI. Images (their sprites,
// or their colour without one), text (Noto CJK, so Chinese, Japanese and Korean render as glyphs,
// with rich-text colour spans), group alpha and the order of the hierarchy (later siblings above
// earlier ones). A subtree whose scale is zero is hidden. Sliders draw through their child images.
// Main thread only (it reads the scene); cairo and pango do the drawing.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

namespace engine::ui {
class Canvas;
}

namespace engine::render {

// Straight (not premultiplied) RGBA8, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    glm::u8vec4 At(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

struct RenderOptions {
    bool drawImages = true;
    bool drawText = true;
    // Fills the picture first; transparent by default.
    glm::vec4 clearColor{0.0f};
};

// Lays the canvas out for its screen (Canvas::Rebuild) and draws it at the screen's pixel size.
Picture RenderCanvas(ui::Canvas& canvas, const RenderOptions& options = {});
// RenderCanvas, then WritePng. Throws std::runtime_error naming the file when it cannot be written.
void SaveFramePng(ui::Canvas& canvas, const std::filesystem::path& path, const RenderOptions& options = {});
void WritePng(const Picture& picture, const std::filesystem::path& path);

// The font family of text widgets; text with kana is set in "Noto Sans CJK JP" and text with Hangul
// in "Noto Sans CJK KR", the regional cuts of the same fonts.
inline constexpr std::string_view kUIFontFamily = "Noto Sans CJK SC";

// Text as the renderer shapes it, for checks of glyph coverage: the number of characters the font
// has no glyph for (drawn as missing-glyph boxes), and the text's ink alone, black on transparent.
int CountUnknownGlyphs(std::string_view text);
Picture RenderTextInk(std::string_view text, int fontSize);

// "<color=#RRGGBB>" rich text as pango markup (exposed for tests): colour, bold, italic and size
// tags become spans, everything else is escaped; a tag that is not understood stays as text.
std::string RichTextToMarkup(std::string_view text);

}  // namespace engine::render
