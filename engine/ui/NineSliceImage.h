#pragma once
// An image drawn in nine slices: the sprite's borders (from its atlas) keep their size in pixels at
// the corners and edges, the edges stretch along their length, and the centre is stretched or
// tiled. A rectangle smaller than the borders shrinks them in proportion, so opposite borders never
// overlap. A sprite without borders draws as a plain image. Main thread only.
#include <cstddef>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

enum class SliceCenter { Stretch, Tile };

// One slice of the drawing: where it goes (rect node space, y up) and which pixels of the sprite
// (sprite space, x right and y down from the sprite's top-left corner) fill it. Tiled slices repeat
// the source at its own size instead of stretching it.
struct Slice {
    Rect target;
    Rect source;
    bool tiled = false;
};

class NineSliceImage : public Image {
public:
    SliceCenter GetCenter() const { return center; }
    void SetCenter(SliceCenter value);
    // Without the centre only the frame is drawn (a window over the content behind it).
    bool GetFillCenter() const { return fillCenter; }
    void SetFillCenter(bool value);

    // The slices of the current sprite over `rect`; empty without a sprite or with an empty rect.
    // Slices of zero size are left out.
    std::vector<Slice> GetSlices(const Rect& rect) const;

private:
    SliceCenter center = SliceCenter::Stretch;
    bool fillCenter = true;
};

}  // namespace engine::ui
