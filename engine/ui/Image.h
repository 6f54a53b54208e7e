#pragma once
// An image widget: a sprite (or, without one, its colour) filling its rect node, tinted by its
// colour. Main thread only.
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRef.h"

namespace engine::ui {

// How a partly filled image is cut (a progress bar, a cooldown sweep). The origin says where the
// fill starts: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 the corner 0 lower
// left, 1 upper left, 2 upper right, 3 lower right; Radial180 and Radial360 the edge 0 bottom,
// 1 left, 2 top, 3 right (Radial180 pivots on that edge's middle, Radial360 on the centre and
// starts pointing at that edge). Radial fills sweep clockwise unless told otherwise.
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    const SpriteRef& GetSprite() const { return sprite; }
    void SetSprite(SpriteRef value);
    // Keep the sprite's proportions inside the rectangle (centred) instead of stretching it.
    bool GetPreserveAspect() const { return preserveAspect; }
    void SetPreserveAspect(bool value);
    // Rounds the corners of the drawn rectangle (canvas units; at most half the shorter side).
    float GetCornerRadius() const { return cornerRadius; }
    void SetCornerRadius(float value);
    // The part of the image drawn, 0 (nothing) to 1 (all, the default); clamped to that range. A
    // fill changes only what is drawn: pointer raycasts still hit the whole rectangle.
    float GetFillAmount() const { return fillAmount; }
    void SetFillAmount(float value);
    FillMethod GetFillMethod() const { return fillMethod; }
    void SetFillMethod(FillMethod value);
    // Out-of-range origins (negative, or past the method's last) raise std::invalid_argument.
    int GetFillOrigin() const { return fillOrigin; }
    void SetFillOrigin(int value);
    bool GetFillClockwise() const { return fillClockwise; }
    void SetFillClockwise(bool value);
    // Whether the fill cuts anything away (an amount below 1).
    bool IsPartlyFilled() const { return fillAmount < 1.0f; }

    // Resizes the rect node to the sprite's size in pixels; nothing without a sprite.
    void SetNativeSize();

    // The sprite a document named ("<atlas>:<sprite>"), resolved when the widget is created; `where`
    // names the document and field for the error line of a missing atlas or sprite.
    void SetPendingSprite(std::string text, std::string where);

protected:
    void OnCreate() override;

private:
    SpriteRef sprite;
    bool preserveAspect = false;
    float cornerRadius = 0.0f;
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    std::string pendingSprite;
    std::string pendingWhere;
};

}  // namespace engine::ui
