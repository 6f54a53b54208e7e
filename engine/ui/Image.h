#pragma once
// An image widget: a sprite (or, without one, its colour) filling its rect node, tinted by its
// colour. Main thread only.
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRef.h"

namespace engine::ui {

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
    std::string pendingSprite;
    std::string pendingWhere;
};

}  // namespace engine::ui
