#pragma once
// Named rectangles on one texture. Stored as JSON:
//   {"texture": "<PNG entry of the same bundle>",
//    "sprites": [{"name": "Icon", "rect": [x, y, width, height]}, ...]}
// in pixels from the image's top-left corner; every rectangle lies inside the texture, names are
// unique. A sprite drawn in nine slices carries "border": [left, bottom, right, top], the pixels of
// each edge that keep their size when the sprite is stretched; opposite borders together fit the
// sprite.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/bundle/Texture.h"

namespace engine {

struct AssetSource;

struct Sprite {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Nine-slice borders in pixels: left, bottom, right, top. All zero for a plain sprite.
    int borderLeft = 0;
    int borderBottom = 0;
    int borderRight = 0;
    int borderTop = 0;
    bool HasBorder() const { return borderLeft > 0 || borderBottom > 0 || borderRight > 0 || borderTop > 0; }
};

class SpriteAtlas : public Asset {
public:
    static constexpr std::string_view kTypeName = "SpriteAtlas";
    SpriteAtlas(std::string name, std::shared_ptr<Texture> texture, std::vector<Sprite> sprites);

    std::string_view GetTypeName() const override { return kTypeName; }
    const std::shared_ptr<Texture>& GetTexture() const { return texture; }
    // nullptr when the atlas has no sprite of that name.
    const Sprite* GetSprite(std::string_view spriteName) const;
    std::size_t GetSpriteCount() const { return sprites.size(); }
    const std::vector<Sprite>& GetSprites() const { return sprites; }

    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override;

private:
    std::shared_ptr<Texture> texture;
    std::vector<Sprite> sprites;
};

}  // namespace engine
