#include "engine/bundle/SpriteAtlas.h"

#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/detail/JsonAsset.h"

namespace engine {

using nlohmann::json;

SpriteAtlas::SpriteAtlas(std::string name, std::shared_ptr<Texture> texture, std::vector<Sprite> sprites)
    : Asset(std::move(name)), texture(std::move(texture)), sprites(std::move(sprites)) {}

const Sprite* SpriteAtlas::GetSprite(std::string_view spriteName) const {
    for (const Sprite& s : sprites)
        if (s.name == spriteName) return &s;
    return nullptr;
}

void SpriteAtlas::Release() {
    texture.reset();
    sprites.clear();
}

std::shared_ptr<Asset> SpriteAtlas::Decode(const AssetSource& source) {
    const auto fail = [&](const std::string& reason) { detail::FailAsset(source, reason); };
    const json root = detail::ParseJsonAsset(source);
    if (!root.is_object() || !root.contains("texture") || !root["texture"].is_string())
        fail("a sprite atlas needs {\"texture\": \"<PNG entry>\", \"sprites\": [...]}");
    const std::string textureEntry = root["texture"].get<std::string>();
    auto texture = Texture::FromPng(std::string(source.name), source.readEntry(textureEntry));
    std::vector<Sprite> sprites;
    std::set<std::string> names;
    const json& list = root.contains("sprites") ? root["sprites"] : json::array();
    if (!list.is_array()) fail("\"sprites\" must be an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& s = list[i];
        const std::string where = fmt::format("sprites[{}]", i);
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("rect"))
            fail(where + " needs \"name\" and \"rect\"");
        const json& rect = s["rect"];
        if (!rect.is_array() || rect.size() != 4) fail(where + ": \"rect\" must be [x, y, width, height]");
        for (const json& v : rect)
            if (!v.is_number_integer()) fail(where + ": \"rect\" must hold integers");
        Sprite sprite{s["name"].get<std::string>(), rect[0].get<int>(), rect[1].get<int>(),
                      rect[2].get<int>(), rect[3].get<int>()};
        if (sprite.name.empty()) fail(where + ": the name is empty");
        if (!names.insert(sprite.name).second)
            fail(fmt::format("sprite \"{}\" is listed twice", sprite.name));
        // 64-bit sums: a crafted rectangle must not wrap around into range.
        const std::int64_t right = static_cast<std::int64_t>(sprite.x) + sprite.width;
        const std::int64_t bottom = static_cast<std::int64_t>(sprite.y) + sprite.height;
        if (sprite.x < 0 || sprite.y < 0 || sprite.width <= 0 || sprite.height <= 0 ||
            right > texture->GetWidth() || bottom > texture->GetHeight())
            fail(fmt::format("sprite \"{}\" does not lie inside the {}x{} texture", sprite.name,
                             texture->GetWidth(), texture->GetHeight()));
        sprites.push_back(std::move(sprite));
    }
    return std::make_shared<SpriteAtlas>(std::string(source.name), std::move(texture), std::move(sprites));
}

}  // namespace engine
