#include "engine/ui/Image.h"

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

void Image::SetSprite(SpriteRef value) {
    pendingSprite.clear();
    if (value == sprite) return;
    sprite = std::move(value);
    SetVerticesDirty();
}

void Image::SetPreserveAspect(bool value) {
    if (value == preserveAspect) return;
    preserveAspect = value;
    SetVerticesDirty();
}

void Image::SetCornerRadius(float value) {
    value = value > 0.0f ? value : 0.0f;
    if (value == cornerRadius) return;
    cornerRadius = value;
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    if (!sprite) return;
    if (auto* rect = RectNode::Of(GetSceneObject())) rect->SetSize(sprite.GetNativeSize());
}

void Image::SetPendingSprite(std::string text, std::string where) {
    pendingSprite = std::move(text);
    pendingWhere = std::move(where);
}

void Image::OnCreate() {
    if (pendingSprite.empty()) return;
    const std::string where = pendingWhere + " (object \"" + GetSceneObject().GetName() + "\")";
    const std::string text = pendingSprite;
    // An atlas bound late arrives frames later: the image may be gone or given another sprite.
    Handle<Image> self(this);
    bool boundLate = false;
    SpriteRef resolved = SpriteAtlases::ResolveOrBindLate(
        text, where,
        [self, text](SpriteRef arrived) {
            if (Image* image = self.Get(); image && image->pendingSprite == text)
                image->SetSprite(std::move(arrived));
        },
        &boundLate);
    if (boundLate) return;  // the sprite stays pending until its atlas arrives
    pendingSprite.clear();
    SetSprite(std::move(resolved));
}

}  // namespace engine::ui
