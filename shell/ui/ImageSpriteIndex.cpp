/*
 * Turns the sprite names kept from a document into sprite references, then applies one chosen slot
 * to each listed image. SetIndex resolves first, so it also works before OnCreate has run.
 */
#include "shell/ui/ImageSpriteIndex.h"

void ImageSpriteIndex::ResolvePending() {
    for (const PendingSprite& pending : pendingSprites) {
        if (pending.record >= ImageList.size()) continue;
        ImageList[pending.record].Sprites.push_back(
            engine::ui::SpriteAtlases::Resolve(pending.text, pending.where));
    }
    // Emptying the list keeps a second call from appending the same sprites again.
    pendingSprites.clear();
}

void ImageSpriteIndex::SetIndex(std::int32_t index) {
    ResolvePending();
    Index = index;
    for (ImageSpriteIndexData& record : ImageList) {
        engine::ui::Image* image = record.Image.Get();
        if (!image || Index < 0 || static_cast<std::size_t>(Index) >= record.Sprites.size()) continue;
        const engine::ui::SpriteRef& sprite = record.Sprites[static_cast<std::size_t>(Index)];
        image->SetSprite(sprite);
        image->SetEnabled(static_cast<bool>(sprite));
        if (IsSetNativeSize) image->SetNativeSize();
    }
}
