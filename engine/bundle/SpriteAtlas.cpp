/*
 * Turns an atlas entry's JSON into checked sprites tied to one decoded texture, and answers
 * lookups by name afterwards. Decode reads the text into file-shaped records, decodes the image
 * next because rectangles are measured against its size, then checks the sprites in file order and
 * copies them into their runtime form. The first broken rule throws, so an atlas object is made
 * only when the whole file has passed. Release empties the object in place.
 */
#include "engine/bundle/SpriteAtlas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/detail/JsonAsset.h"

namespace engine {
namespace {

// The atlas as its file is shaped (see SpriteAtlas.h); "rect" is [x, y, width, height].
struct SpriteFile {
    // Optional, so that a key left out can be told from a given value; Decode reports a missing
    // name or rect with the sprite's index.
    std::optional<std::string> name;
    std::optional<std::array<std::int32_t, 4>> rect;
    std::optional<std::array<std::int32_t, 4>> border;  // left, bottom, right, top
};
ORN_JSON_STRICT_RECORD(SpriteFile, name, rect, border)

struct AtlasFile {
    std::optional<std::string> texture;
    std::vector<SpriteFile> sprites;
};
ORN_JSON_STRICT_RECORD(AtlasFile, texture, sprites)

}  // namespace

SpriteAtlas::SpriteAtlas(std::string name, std::shared_ptr<Texture> texture, std::vector<Sprite> sprites)
    : Asset(std::move(name)), texture(std::move(texture)), sprites(std::move(sprites)) {}

// Scans in file order and compares names exactly. The result points into the sprites vector, so it
// must not be used after Release has cleared that vector.
const Sprite* SpriteAtlas::GetSprite(std::string_view spriteName) const {
    for (const Sprite& s : sprites)
        if (s.name == spriteName) return &s;
    return nullptr;
}

// Drops only this atlas's share of the texture; other holders of the pointer keep theirs. Lookups
// return nullptr from here on.
void SpriteAtlas::Release() {
    texture.reset();
    sprites.clear();
}

std::shared_ptr<Asset> SpriteAtlas::Decode(const AssetSource& source) {
    // FailAsset never returns, so the code after a fail call may rely on the tested condition, as
    // it does when it dereferences the optionals.
    const auto fail = [&](const std::string& reason) { detail::FailAsset(source, reason); };
    const AtlasFile file = detail::ReadJsonAsset<AtlasFile>(source);
    if (!file.texture) fail("a sprite atlas needs {\"texture\": \"<PNG entry>\", \"sprites\": [...]}");
    std::shared_ptr<Texture> texture;
    // Covers both reading the image entry and decoding it, so either failure names the image as
    // well as the atlas.
    try {
        texture = Texture::FromPng(std::string(source.name), source.readEntry(*file.texture));
    } catch (const std::exception& e) {
        fail(fmt::format("image \"{}\": {}", *file.texture, e.what()));
    }
    std::vector<Sprite> sprites;
    std::set<std::string> names;
    for (std::size_t i = 0; i < file.sprites.size(); ++i) {
        const SpriteFile& s = file.sprites[i];
        const std::string where = fmt::format("sprites[{}]", i);
        if (!s.name || !s.rect) fail(where + " needs \"name\" and \"rect\"");
        const auto& [x, y, width, height] = *s.rect;
        Sprite sprite{*s.name, x, y, width, height};
        if (sprite.name.empty()) fail(where + ": the name is empty");
        if (!names.insert(sprite.name).second)
            fail(fmt::format("sprite \"{}\" is listed twice", sprite.name));
        // 64-bit sums: a crafted rectangle must not wrap around into range.
        const std::int64_t right = static_cast<std::int64_t>(sprite.x) + sprite.width;
        const std::int64_t bottom = static_cast<std::int64_t>(sprite.y) + sprite.height;
        // Right and bottom are exclusive edges: on a texture 128 wide, x 100 with width 28 ends at
        // 128 and fits, while x 101 ends at 129 and is refused.
        if (sprite.x < 0 || sprite.y < 0 || sprite.width <= 0 || sprite.height <= 0 ||
            right > texture->GetWidth() || bottom > texture->GetHeight())
            fail(fmt::format("sprite \"{}\" does not lie inside the {}x{} texture", sprite.name,
                             texture->GetWidth(), texture->GetHeight()));
        if (s.border) {
            // Here right and bottom are border widths and hide the rectangle sums of the same
            // names. On a sprite 12 wide, left 6 and right 6 pass with an empty centre; 7 and 6
            // make 13 and fail.
            const auto& [left, bottom, right, top] = *s.border;
            const std::string at = fmt::format("/sprites/{}/border", i);
            if (left < 0 || bottom < 0 || right < 0 || top < 0)
                fail(fmt::format("{}: sprite \"{}\": a border cannot be negative", at, sprite.name));
            // Borders that overlap would leave the centre a negative size.
            if (static_cast<std::int64_t>(left) + right > sprite.width ||
                static_cast<std::int64_t>(bottom) + top > sprite.height)
                fail(fmt::format("{}: sprite \"{}\": borders {}+{} by {}+{} are larger than the {}x{} sprite",
                                 at, sprite.name, left, right, bottom, top, sprite.width, sprite.height));
            sprite.borderLeft = left;
            sprite.borderBottom = bottom;
            sprite.borderRight = right;
            sprite.borderTop = top;
        }
        sprites.push_back(std::move(sprite));
    }
    return std::make_shared<SpriteAtlas>(std::string(source.name), std::move(texture), std::move(sprites));
}

}  // namespace engine
