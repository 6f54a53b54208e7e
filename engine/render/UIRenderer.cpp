/*
 * Draws a UI canvas into an RGBA picture with cairo and Pango, and writes pictures as PNG files.
 * RenderCanvas clears a surface and lets Painter walk the scene depth first, an object before its
 * children, with alpha multiplied on the way down; ToPicture then converts the surface. Elements
 * have y up and cairo has y down, so SetTransform flips the axis and the drawing methods take -(y
 * + height) as the top edge. Atlas textures come from a process-wide cache. Text is set in the
 * font MakeFont chooses, both on the canvas and in the two text helpers at the end.
 */
#include "engine/render/UIRenderer.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include <cairo.h>
#include <fmt/format.h>
#include <pango/pangocairo.h>
#include <glm/mat4x4.hpp>

#include "engine/bundle/Texture.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/Image.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Text.h"

namespace engine::render {

namespace {

// Cairo objects are reference counted; these deleters give back the reference received at
// creation.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// Textures converted to cairo's premultiplied layout, kept while the texture lives.
struct TextureCache {
    // The weak pointer lets a texture die although it is cached; its surface stays until another
    // texture at the same address replaces the entry.
    struct Entry {
        std::weak_ptr<const Texture> texture;
        SurfacePtr surface;
    };
    std::map<const Texture*, Entry> entries;

    cairo_surface_t* Get(const std::shared_ptr<const Texture>& texture) {
        auto it = entries.find(texture.get());
        // The key is an address, which a new texture may take over from a dead one. The old weak
        // pointer then locks to null, which differs from `texture`, and the surface is built anew.
        if (it != entries.end() && it->second.texture.lock() == texture) return it->second.surface.get();
        const int w = texture->GetWidth(), h = texture->GetHeight();
        SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        // Cairo requires a flush before its pixels are touched directly and a mark_dirty
        // afterwards.
        cairo_surface_flush(surface.get());
        unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const auto& pixels = texture->GetPixels();
        for (int y = 0; y < h; ++y) {
            // Rows are found through the stride, counted in bytes, because cairo may pad them
            // beyond four bytes per pixel.
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                       static_cast<std::size_t>(x)) *
                                      4;
                const std::uint32_t a = pixels[i + 3];
                // Cairo expects colour already multiplied by alpha: red 200 at alpha 128 is stored
                // as 100.
                const std::uint32_t r = pixels[i] * a / 255, g = pixels[i + 1] * a / 255,
                                    b = pixels[i + 2] * a / 255;
                // ARGB32 is a native 32-bit word with alpha in the top byte, so shifting gives the
                // right layout on either byte order.
                row[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(surface.get());
        // Taken before the move below empties `surface`; the cache stays the owner of what is
        // returned.
        cairo_surface_t* raw = surface.get();
        // Overwrites a stale entry under the same address, which a plain insert would leave in
        // place.
        entries.insert_or_assign(texture.get(), Entry{texture, std::move(surface)});
        return raw;
    }
};

TextureCache& GetTextureCache() {
    static TextureCache cache;
    return cache;
}

// The CJK fonts share most glyphs but draw some Han characters in each region's own forms: text
// with kana is set in the Japanese cut, text with Hangul in the Korean one, the rest in kUIFontFamily.
const char* FamilyFor(std::string_view text) {
    // Steps one byte at a time: continuation bytes lie below 0xE0 and are skipped by the first
    // test. The bound keeps both following bytes inside the text.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0xE0 || b0 >= 0xF0) continue;
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const auto b2 = static_cast<unsigned char>(text[i + 2]);
        // Joins the 4 + 6 + 6 payload bits of a three-byte sequence: E3 81 82 gives 0x3000 + 0x40
        // + 0x02 = 0x3042, a kana.
        const unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        // The first kana or Hangul character settles the choice for the whole text, even when both
        // occur.
        if (cp >= 0x3040 && cp <= 0x30FF) return "Noto Sans CJK JP";
        if ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) ||
            (cp >= 0x3130 && cp <= 0x318F))
            return "Noto Sans CJK KR";
    }
    return nullptr;
}

// The caller frees the result. Setting the absolute size makes `size` count pixels rather than
// points, so the font resolution has no influence.
PangoFontDescription* MakeFont(int size, bool bold, std::string_view text = {}) {
    PangoFontDescription* font = pango_font_description_new();
    const char* family = FamilyFor(text);
    pango_font_description_set_family(font, family ? family : std::string(kUIFontFamily).c_str());
    pango_font_description_set_absolute_size(font, static_cast<double>(size) * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    return font;
}

// Holds what one picture's walk needs. The context and the options are borrowed and must outlive
// the painter.
struct Painter {
    cairo_t* cr;
    glm::mat4 canvasInverse;
    float scale;  // canvas units to pixels
    glm::vec2 center;
    const RenderOptions& options;
    std::vector<ui::UIVertex> mesh{};  // reused for every image of the picture

    // The element's local space (x right, y down after flipping) to pixels.
    bool SetTransform(const SceneObject& object) {
        // `m` takes the element's local space to canvas space. The y axis is negated on both the
        // input and the output side, so the mixed terms change sign and yy does not. With an
        // identity `m` and a scale of 2, the drawing-space point (10, 20), local (10, -20), lands
        // 20 pixels right of and 40 below the centre.
        const glm::mat4 m = canvasInverse * object.GetNode().GetLocalToWorld();
        const double xx = scale * m[0][0], yx = -scale * m[0][1];
        const double xy = -scale * m[1][0], yy = scale * m[1][1];
        const double det = xx * yy - xy * yx;
        // Cairo puts a context given a matrix without an inverse into a lasting error state, and
        // nothing after it would be drawn. Such a matrix is therefore refused before cairo sees
        // it, and the caller must skip the element.
        if (!std::isfinite(det) || std::abs(det) < 1e-9) return false;
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, xx, yx, xy, yy, scale * m[3][0] + center.x, center.y - scale * m[3][1]);
        // Replaces the matrix rather than adding to it, since `m` already contains the transforms
        // of the parents.
        cairo_set_matrix(cr, &matrix);
        return true;
    }

    // The rectangle as the current path, its corners rounded by `radius`.
    void Shape(double x, double y, double w, double h, double radius) {
        if (radius <= 0.0) {
            cairo_rectangle(cr, x, y, w, h);
            return;
        }
        constexpr double kQuarter = 1.5707963267948966;
        // Starts without a current point; otherwise cairo would join the previous point to the
        // first arc with a line.
        cairo_new_sub_path(cr);
        // The corners run upper right, lower right, lower left, upper left; cairo adds the
        // straight edges between the arcs.
        cairo_arc(cr, x + w - radius, y + radius, radius, -kQuarter, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kQuarter);
        cairo_arc(cr, x + radius, y + h - radius, radius, kQuarter, 2 * kQuarter);
        cairo_arc(cr, x + radius, y + radius, radius, 2 * kQuarter, 3 * kQuarter);
        cairo_close_path(cr);
    }

    // Narrows the clip to the filled part of the drawing-space rectangle (x, y, w, h) of a partly
    // filled image; the caller saves and restores the cairo state around it. False: nothing is left.
    bool ClipToFill(const ui::Image& image, double x, double y, double w, double h) {
        if (!image.IsPartlyFilled()) return true;
        const double amount = image.GetFillAmount();
        if (amount <= 0.0) return false;
        const int origin = image.GetFillOrigin();
        constexpr double kPi = 3.14159265358979323846;
        // Drawing space has y down, so a growing cairo angle turns clockwise on the picture.
        double px = 0, py = 0, inward = 0, spread = 0;
        switch (image.GetFillMethod()) {
            case ui::FillMethod::Horizontal:
                // Origin 0 fills from the left and another value from the right: at amount 0.25
                // and width 100, the right-hand strip starts at x + 75.
                cairo_rectangle(cr, origin == 0 ? x : x + w * (1.0 - amount), y, w * amount, h);
                cairo_clip(cr);
                return true;
            case ui::FillMethod::Vertical:
                // Origin 0 is the bottom, which has the larger y here: at amount 0.25 and height
                // 100 the strip starts at y + 75 and is 25 high.
                cairo_rectangle(cr, x, origin == 0 ? y + h * (1.0 - amount) : y, w, h * amount);
                cairo_clip(cr);
                return true;
            case ui::FillMethod::Radial90: {
                // Corners lower left, upper left, upper right, lower right; `inward` bisects the corner.
                const double cx[4] = {x, x, x + w, x + w}, cy[4] = {y + h, y, y, y + h};
                const double in[4] = {-kPi / 4, kPi / 4, 3 * kPi / 4, -3 * kPi / 4};
                // `origin` indexes the four-entry tables directly, so the radial methods rely on
                // it being 0 to 3.
                px = cx[origin], py = cy[origin], inward = in[origin], spread = kPi / 2;
                break;
            }
            case ui::FillMethod::Radial180: {
                // Middles of the bottom, left, top and right edges.
                const double cx[4] = {x + w / 2, x, x + w / 2, x + w},
                             cy[4] = {y + h, y + h / 2, y, y + h / 2};
                const double in[4] = {-kPi / 2, 0, kPi / 2, kPi};
                px = cx[origin], py = cy[origin], inward = in[origin], spread = kPi;
                break;
            }
            case ui::FillMethod::Radial360: {
                // The sweep starts pointing at the origin's edge from the centre.
                const double toward[4] = {kPi / 2, kPi, -kPi / 2, 0};
                // Half the spread is taken off again below, so adding kPi makes a clockwise sweep
                // start exactly at `toward`; a counterclockwise one starts a full turn later, in
                // the same direction.
                px = x + w / 2, py = y + h / 2, inward = toward[origin] + kPi, spread = 2 * kPi;
                break;
            }
        }
        // A wedge from the pivot, long enough to leave the rectangle; the clip is its intersection
        // with the rectangle.
        const double radius = 2.0 * (w + h);
        cairo_rectangle(cr, x, y, w, h);
        // Clipping intersects with the clip already in force and uses up the path, so the wedge
        // below starts on an empty one.
        cairo_clip(cr);
        cairo_move_to(cr, px, py);
        if (image.GetFillClockwise()) {
            // For Radial90 from the lower left corner, inward is -45 degrees and the spread 90:
            // the sweep starts at -90, straight up, and half an amount ends it at -45.
            const double start = inward - spread / 2;
            cairo_arc(cr, px, py, radius, start, start + spread * amount);
        } else {
            const double start = inward + spread / 2;
            // The mirror image: it starts at the other side of the spread and runs through
            // decreasing angles.
            cairo_arc_negative(cr, px, py, radius, start, start - spread * amount);
        }
        cairo_close_path(cr);
        cairo_clip(cr);
        return true;
    }

    void DrawImage(const ui::Image& image, const ui::Rect& r, float alpha) {
        const glm::vec4 c = image.GetColor();
        const float a = c.a * alpha;
        if (a <= 0.0f || r.width <= 0 || r.height <= 0) return;
        // Local y is up; drawing space is y down.
        double x = r.x, y = -(r.y + r.height), w = r.width, h = r.height;
        const ui::SpriteRef& sprite = image.GetSprite();
        const Sprite* s = sprite.GetSprite();
        const double radius = std::min<double>(image.GetCornerRadius(), std::min(w, h) * 0.5);
        // Without a sprite or its texture the image becomes a plain rectangle in its colour, still
        // subject to the fill and the rounded corners.
        if (!s || !sprite.GetAtlas()->GetTexture()) {
            cairo_save(cr);
            if (ClipToFill(image, x, y, w, h)) {
                cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
                Shape(x, y, w, h, radius);
                cairo_fill(cr);
            }
            cairo_restore(cr);
            return;
        }
        if (image.GetPreserveAspect() && s->width > 0 && s->height > 0) {
            // Fits the sprite inside the rectangle and centres it. A 200 by 100 sprite in a 100 by
            // 100 rectangle has ratio 2, so the height becomes 50 and y moves down by 25.
            const double ratio = static_cast<double>(s->width) / s->height;
            if (w / h > ratio) {
                const double nw = h * ratio;
                x += (w - nw) * 0.5;
                w = nw;
            } else {
                const double nh = w / ratio;
                y += (h - nh) * 0.5;
                h = nh;
            }
        }
        cairo_surface_t* atlas = GetTextureCache().Get(sprite.GetAtlas()->GetTexture());
        cairo_save(cr);
        // Receives the rectangle after the aspect correction, so the fill amount measures the
        // sprite as shown and not the empty margins.
        if (ClipToFill(image, x, y, w, h)) {
            Shape(x, y, w, h, radius);
            cairo_clip(cr);
            PaintSprite(atlas, s->x, s->y, s->width, s->height, x, y, w, h, false, c, a);
        }
        cairo_restore(cr);
    }

    // Paints pixels (sx, sy, sw, sh) of the atlas into the drawing-space rectangle (x, y, w, h),
    // stretched, or repeated at their own size when tiled, tinted by the colour.
    void PaintSprite(cairo_surface_t* atlas, int sx, int sy, int sw, int sh, double x, double y, double w,
                     double h, bool tiled, const glm::vec4& c, float a) {
        if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
        SurfacePtr view;
        double scaleX = sw / w, scaleY = sh / h;
        if (tiled) {
            // A copy of its own: repeating a view into the atlas is not reliable in every cairo.
            view.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh));
            ContextPtr copy(cairo_create(view.get()));
            // The negative offset brings the sprite's upper left corner to (0, 0) of the copy.
            cairo_set_source_surface(copy.get(), atlas, -sx, -sy);
            cairo_set_operator(copy.get(), CAIRO_OPERATOR_SOURCE);
            cairo_paint(copy.get());
            scaleX = scaleY = 1.0;
        } else {
            // A view of the sprite alone, so that filtering at its edges never samples its neighbours.
            view.reset(cairo_surface_create_for_rectangle(atlas, sx, sy, sw, sh));
        }
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(view.get());
        cairo_matrix_t pm;
        // A pattern matrix maps drawing space to pattern pixels, the reverse of the usual
        // direction. A 64 pixel sprite drawn 128 wide has a scaleX of 0.5, and the offset makes
        // the left edge x fall on pixel 0.
        cairo_matrix_init(&pm, scaleX, 0, 0, scaleY, -x * scaleX, -y * scaleY);
        cairo_pattern_set_matrix(pattern, &pm);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        // Padding repeats the border pixels outward, so a stretched sprite does not fade to
        // transparent at its edges.
        cairo_pattern_set_extend(pattern, tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        const bool tinted = c.r < 1.0f || c.g < 1.0f || c.b < 1.0f;
        if (tinted) {
            // The tint is worked out in a group of its own, because multiplying directly on the
            // canvas would also colour what lies beneath.
            cairo_push_group(cr);
            cairo_set_source(cr, pattern);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            // With the sprite as the mask, its fully transparent pixels stay untouched. An opaque
            // channel of 0.8 under a tint of 0.5 becomes 0.4.
            cairo_mask(cr, pattern);
            // Ending the group also restores the operator from before it, so the paint below
            // blends normally; both branches leave their result as the source.
            cairo_pop_group_to_source(cr);
        } else {
            cairo_set_source(cr, pattern);
        }
        cairo_paint_with_alpha(cr, a);
        cairo_restore(cr);
        // The context and the pattern count their own references, so dropping ours here and the
        // view's at the end of the method is in order.
        cairo_pattern_destroy(pattern);
    }

    // Nine slices of the sprite; one without borders draws as a plain image.
    void DrawNineSlice(const ui::NineSliceImage& image, const ui::Rect& r, float alpha) {
        const glm::vec4 c = image.GetColor();
        const float a = c.a * alpha;
        const Sprite* s = image.GetSprite().GetSprite();
        // DrawImage repeats the tests for alpha and for a missing sprite, so those cases can be
        // handed over unchecked.
        if (a <= 0.0f || !s || !s->HasBorder() || !image.GetSprite().GetAtlas()->GetTexture()) {
            DrawImage(image, r, alpha);
            return;
        }
        cairo_surface_t* atlas = GetTextureCache().Get(image.GetSprite().GetAtlas()->GetTexture());
        cairo_save(cr);
        // Restores the cairo state on the early return below as well as after the last slice.
        struct Restore {
            cairo_t* cr;
            ~Restore() { cairo_restore(cr); }
        } restore{cr};
        // The clip is set once for the whole image, so a partial fill cuts across the slices as if
        // they were one picture.
        if (!ClipToFill(image, r.x, -(r.y + r.height), r.width, r.height)) return;
        for (const ui::Slice& slice : image.GetSlices(r)) {
            const ui::Rect& t = slice.target;
            const ui::Rect& src = slice.source;
            // Slice edges fall on whole sprite pixels (borders are integers).
            PaintSprite(atlas, s->x + static_cast<int>(src.x), s->y + static_cast<int>(src.y),
                        static_cast<int>(src.width), static_cast<int>(src.height), t.x, -(t.y + t.height),
                        t.width, t.height, slice.tiled, c, a);
        }
    }

    void DrawText(const ui::Text& text, const ui::Rect& r, float alpha) {
        const glm::vec4 c = text.GetColor();
        const float a = c.a * alpha;
        if (a <= 0.0f || text.GetText().empty()) return;
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = MakeFont(text.GetFontSize(), text.IsBold(), text.GetText());
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        if (text.GetWrap() && r.width > 0) {
            // Pango measures in units of 1/PANGO_SCALE pixel; the wrap mode below breaks inside a
            // word when it is too long for a line.
            pango_layout_set_width(layout, static_cast<int>(r.width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        // The alignment value counts row by row through a grid of three columns: 5 gives column 2
        // and row 1, right-aligned in the vertical middle.
        const int column = static_cast<int>(text.GetAlignment()) % 3;
        const int row = static_cast<int>(text.GetAlignment()) / 3;
        pango_layout_set_alignment(layout, column == 0   ? PANGO_ALIGN_LEFT
                                           : column == 1 ? PANGO_ALIGN_CENTER
                                                         : PANGO_ALIGN_RIGHT);
        bool marked = false;
        if (text.IsRichText()) {
            const std::string markup = RichTextToMarkup(text.GetText());
            GError* error = nullptr;
            PangoAttrList* attrs = nullptr;
            char* plain = nullptr;
            // When the markup does not parse, `marked` stays false and the text is shown
            // unchanged, tags included.
            if (pango_parse_markup(markup.c_str(), -1, 0, &attrs, &plain, nullptr, &error)) {
                pango_layout_set_text(layout, plain, -1);
                // The layout takes its own reference to the attributes and copies the text, so
                // both can be released here.
                pango_layout_set_attributes(layout, attrs);
                pango_attr_list_unref(attrs);
                g_free(plain);
                marked = true;
            } else if (error) {
                g_error_free(error);
            }
        }
        if (!marked) pango_layout_set_text(layout, text.GetText().c_str(), -1);
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(layout, &lw, &lh);
        double x = r.x;
        // Without a set width Pango aligns lines relative to the longest one, not to the
        // rectangle. The block is shifted instead: 80 pixels of text centred in 200 move right by
        // 60.
        if (!(text.GetWrap() && r.width > 0)) {
            // Unwrapped text aligns its single block itself.
            if (column == 1) x += (r.width - lw) * 0.5;
            if (column == 2) x += r.width - lw;
        }
        double y = -(r.y + r.height);
        // The offset is negative when the text is taller than the rectangle, so it then sticks out
        // equally above and below.
        if (row == 1) y += (r.height - lh) * 0.5;
        if (row == 2) y += r.height - lh;
        cairo_save(cr);
        cairo_move_to(cr, x, y);
        // Translucent text is drawn opaque into a group and faded once as a whole. Overlapping
        // glyphs then do not show through each other, and coloured spans fade along with the rest.
        if (a < 1.0f) cairo_push_group(cr);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        pango_cairo_show_layout(cr, layout);
        if (a < 1.0f) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, a);
        }
        cairo_restore(cr);
        g_object_unref(layout);
    }

    void Draw(const SceneObject& object, float parentAlpha) {
        // Returning here leaves out the descendants too, as they are reached through this call.
        if (!object.IsActiveSelf()) return;
        float alpha = parentAlpha;
        if (const auto* group = object.GetComponent<ui::GroupAlpha>()) alpha *= group->GetAlpha();
        if (!SetTransform(object)) return;  // scale zero hides the whole subtree
        if (alpha > 0.0f) {
            const ui::RectNode* rect = ui::RectNode::Of(object);
            const ui::Rect r = rect ? rect->GetRect() : ui::Rect{};
            for (const ui::Graphic* graphic : object.GetComponents<ui::Graphic>()) {
                if (!graphic->IsEnabled()) continue;
                // Must come before the test for Image: a nine-slice image is an Image as well and
                // would otherwise be drawn as a plain one.
                if (const auto* sliced = dynamic_cast<const ui::NineSliceImage*>(graphic)) {
                    if (options.drawImages) DrawNineSlice(*sliced, r, alpha);
                } else if (const auto* image = dynamic_cast<const ui::Image*>(graphic)) {
                    // An image whose mesh is empty (a hit area with no look of its own) draws nothing.
                    mesh.clear();
                    // What counts is whether vertices come out; the drawing itself works from the
                    // rectangle and the sprite.
                    image->OnPopulateMesh(mesh);
                    if (options.drawImages && !mesh.empty()) DrawImage(*image, r, alpha);
                } else if (const auto* text = dynamic_cast<const ui::Text*>(graphic)) {
                    if (options.drawText) DrawText(*text, r, alpha);
                }
            }
        }
        const Node& node = object.GetNode();
        // A mask clips its children to its rectangle; the clip is kept in pixels, so the children's
        // own transforms do not move it.
        const bool masked = object.GetComponent<ui::RectMask>() && ui::RectNode::Of(object);
        if (masked) {
            const ui::Rect m = ui::RectNode::Of(object)->GetRect();
            SetTransform(object);
            cairo_save(cr);
            cairo_rectangle(cr, m.x, -(m.y + m.height), m.width, m.height);
            // Cairo narrows the current clip, so a mask inside another mask shows the overlap of
            // the two.
            cairo_clip(cr);
        }
        // Children come after their parent's graphics and in order, so later siblings cover
        // earlier ones.
        for (std::size_t i = 0; i < node.GetChildCount(); ++i)
            Draw(node.GetChild(i)->GetSceneObject(), alpha);
        // Depends on the same flag as the save above, which keeps the two paired; the clip ends
        // with the last child.
        if (masked) cairo_restore(cr);
    }
};

Picture ToPicture(cairo_surface_t* surface) {
    // Finishes pending drawing so that the pixels read below are complete.
    cairo_surface_flush(surface);
    Picture picture;
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                        4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            std::uint8_t* out =
                &picture.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                               static_cast<std::size_t>(x)) *
                              4];
            // Undoes the premultiplication, rounding to nearest: 100 at alpha 128 gives (25500 +
            // 64) / 128 = 199, so a colour of 200 may come back one lower. The cap holds the
            // result in a byte when a channel exceeds its alpha, and alpha 0 yields 0 instead of a
            // division by zero.
            auto un = [a](std::uint32_t v) {
                return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (v * 255 + a / 2) / a) : 0);
            };
            out[0] = un((p >> 16) & 0xFF);
            out[1] = un((p >> 8) & 0xFF);
            out[2] = un(p & 0xFF);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return picture;
}

}  // namespace

Picture RenderCanvas(ui::Canvas& canvas, const RenderOptions& options) {
    // Has to precede reading the screen size and the elements' rectangles below.
    canvas.Rebuild();
    const glm::ivec2 size = canvas.GetScreenSize();
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y));
    // Cairo reports failure through an error surface rather than a null pointer, so the status
    // must be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(fmt::format("cannot make a {}x{} picture", size.x, size.y));
    ContextPtr cr(cairo_create(surface.get()));
    const glm::vec4 clear = options.clearColor;
    cairo_set_source_rgba(cr.get(), clear.r, clear.g, clear.b, clear.a);
    // SOURCE stores the clear colour as it is, alpha included; the switch back to OVER lets the
    // elements blend on top of it.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);

    const SceneObject& root = canvas.GetSceneObject();
    // Canvas space: the canvas node's frame without its scale, which becomes the pixel scale.
    glm::mat4 canvasWorld = root.GetNode().GetLocalToWorld();
    const float factor = canvas.GetScaleFactor();
    // Dividing the scale out of the root's matrix leaves it in the elements' matrices relative to
    // the root, so they come out in pixels. With a factor of 2, an element 10 units from the
    // root's origin lies 20 pixels from it.
    canvasWorld =
        canvasWorld * glm::mat4(glm::vec4(1.0f / factor, 0, 0, 0), glm::vec4(0, 1.0f / factor, 0, 0),
                                glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));
    // The scale is 1 because the matrix already yields pixels; the root's origin is placed in the
    // middle of the picture.
    Painter painter{cr.get(), glm::inverse(canvasWorld), 1.0f, glm::vec2(size) * 0.5f, options};
    painter.Draw(root, 1.0f);
    return ToPicture(surface.get());
}

void WritePng(const Picture& picture, const std::filesystem::path& path) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const glm::u8vec4 p = picture.At(x, y);
            const std::uint32_t a = p.a;
            // Premultiplied again for cairo, the counterpart of ToPicture; a pixel with alpha 0
            // loses its colour here.
            row[x] = (a << 24) | ((p.r * a / 255) << 16) | ((p.g * a / 255) << 8) | (p.b * a / 255);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    // A bare file name has no parent, and there is then no directory to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: {}", path.string(), cairo_status_to_string(status)));
}

void SaveFramePng(ui::Canvas& canvas, const std::filesystem::path& path, const RenderOptions& options) {
    WritePng(RenderCanvas(canvas, options), path);
}

int CountUnknownGlyphs(std::string_view text) {
    // One pixel is enough, since the text is laid out but not drawn.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    ContextPtr cr(cairo_create(surface.get()));
    PangoLayout* layout = pango_cairo_create_layout(cr.get());
    // Picks the font family by the same rule as DrawText, so the count applies to the font a
    // canvas would use for this text.
    PangoFontDescription* font = MakeFont(32, false, text);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // A string_view need not end in a zero byte, which the length of -1 relies on; hence the
    // temporary string.
    pango_layout_set_text(layout, std::string(text).c_str(), -1);
    const int unknown = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return unknown;
}

Picture RenderTextInk(std::string_view text, int fontSize) {
    // The size of the text is not known until it is laid out, and a layout needs a context: this
    // small surface serves for measuring, and the real one is made afterwards.
    SurfacePtr probe(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    ContextPtr probeCr(cairo_create(probe.get()));
    PangoLayout* layout = pango_cairo_create_layout(probeCr.get());
    PangoFontDescription* font = MakeFont(fontSize, false, text);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, std::string(text).c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // At least one pixel each way, so that text without any width still gives a valid picture.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1)));
    ContextPtr cr(cairo_create(surface.get()));
    // A new surface is transparent, so the result is black ink whose coverage sits in the alpha
    // channel.
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // The layout was made for the measuring context; this adapts it to the one it is drawn with.
    pango_cairo_update_layout(cr.get(), layout);
    pango_cairo_show_layout(cr.get(), layout);
    g_object_unref(layout);
    return ToPicture(surface.get());
}

}  // namespace engine::render
