/*
 * Cuts a sprite and its target rectangle into matching pieces for drawing. GetSlices works out
 * four column edges and four row edges on each side, then pairs the cells of the two grids. It
 * builds the list anew from the current sprite on each call, while the setters mark the vertices
 * dirty when a value really changes.
 */
#include "engine/ui/NineSliceImage.h"

#include <algorithm>
#include <array>

namespace engine::ui {

void NineSliceImage::SetCenter(SliceCenter value) {
    if (value == center) return;
    center = value;
    SetVerticesDirty();
}

void NineSliceImage::SetFillCenter(bool value) {
    if (value == fillCenter) return;
    fillCenter = value;
    SetVerticesDirty();
}

std::vector<Slice> NineSliceImage::GetSlices(const Rect& rect) const {
    std::vector<Slice> slices;
    const Sprite* s = GetSprite().GetSprite();
    if (!s || rect.width <= 0 || rect.height <= 0) return slices;
    // A borderless sprite gives one stretched slice, whatever the centre mode and fillCenter say.
    if (!s->HasBorder()) {
        slices.push_back(
            {rect, Rect{0, 0, static_cast<float>(s->width), static_cast<float>(s->height)}, false});
        return slices;
    }
    float left = static_cast<float>(s->borderLeft), right = static_cast<float>(s->borderRight);
    float bottom = static_cast<float>(s->borderBottom), top = static_cast<float>(s->borderTop);
    // A rectangle narrower than both borders shares its width between them as they share the sprite's.
    if (left + right > rect.width) {
        // Borders of 30 and 10 in a width of 20 give k = 0.5, so 15 and 5; the middle column is
        // then zero wide and is skipped below.
        const float k = rect.width / (left + right);
        left *= k;
        right *= k;
    }
    if (bottom + top > rect.height) {
        const float k = rect.height / (bottom + top);
        bottom *= k;
        top *= k;
    }
    const float sw = static_cast<float>(s->width), sh = static_cast<float>(s->height);
    // The source keeps the unscaled borders, so a shrunken corner still shows its whole part of
    // the sprite.
    const float bl = static_cast<float>(s->borderLeft), br = static_cast<float>(s->borderRight);
    const float bb = static_cast<float>(s->borderBottom), bt = static_cast<float>(s->borderTop);
    // Columns and rows: target edges (y up) and source edges (y down from the sprite's top).
    const std::array<float, 4> tx{rect.x, rect.x + left, rect.x + rect.width - right, rect.x + rect.width};
    // Runs from the top edge down, so that row 0 is the top row in both grids although their y
    // axes point opposite ways; a row's lower target edge is therefore ty[row + 1].
    const std::array<float, 4> ty{rect.y + rect.height, rect.y + rect.height - top, rect.y + bottom, rect.y};
    const std::array<float, 4> sx{0, bl, sw - br, sw};
    const std::array<float, 4> sy{0, bt, sh - bb, sh};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const bool isCenter = row == 1 && column == 1;
            if (isCenter && !fillCenter) continue;
            const Rect target{tx[column], ty[row + 1], tx[column + 1] - tx[column], ty[row] - ty[row + 1]};
            const Rect source{sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]};
            if (target.width <= 0 || target.height <= 0 || source.width <= 0 || source.height <= 0) continue;
            slices.push_back({target, source, isCenter && center == SliceCenter::Tile});
        }
    return slices;
}

}  // namespace engine::ui
