#include "engine/ui/Image.h"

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
    SpriteRef resolved = SpriteAtlases::Resolve(pendingSprite, where);
    pendingSprite.clear();
    SetSprite(std::move(resolved));
}

}  // namespace engine::ui
