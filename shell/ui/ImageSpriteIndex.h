#pragma once
// Switches several image widgets together between alternative sprites by one index (a logo per
// language, for instance). Main thread only.
//
// Documents: "Index", "IsSetNativeSize", and "ImageList": a list of records {"Image": a reference
// {"ref", "component": "Image"}, "Sprites": ["<atlas>:<sprite>", or "" for an empty slot, ...]}.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/SpriteRef.h"

struct ImageSpriteIndexData {
    engine::Handle<engine::ui::Image> Image;
    std::vector<engine::ui::SpriteRef> Sprites;
};

class ImageSpriteIndex : public engine::Component {
public:
    std::vector<ImageSpriteIndexData> ImageList;
    std::int32_t Index = 0;
    bool IsSetNativeSize = false;

    // Every record's image shows Sprites[index] and is enabled exactly when that slot holds a
    // sprite; with IsSetNativeSize it takes the sprite's size. A record whose Sprites has no such
    // position (or whose image is gone) is skipped.
    void SetIndex(std::int32_t index);

    // Sprite names from a document, resolved on creation: (record, text, where).
    struct PendingSprite {
        std::size_t record;
        std::string text;
        std::string where;
    };
    std::vector<PendingSprite> pendingSprites;
    // Resolves the document's sprite names now (done on creation at the latest; components created
    // before this one, such as a screen choosing its logo, may need the sprites earlier).
    void ResolvePending();

protected:
    void OnCreate() override { ResolvePending(); }
};
