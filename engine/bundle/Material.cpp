#include "engine/bundle/Material.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/detail/JsonAsset.h"

namespace engine {

using nlohmann::json;

std::optional<float> Material::GetFloat(std::string_view property) const {
    const auto it = floats.find(property);
    return it == floats.end() ? std::nullopt : std::optional<float>(it->second);
}

std::optional<glm::vec4> Material::GetVector(std::string_view property) const {
    const auto it = vectors.find(property);
    return it == vectors.end() ? std::nullopt : std::optional<glm::vec4>(it->second);
}

std::optional<std::string> Material::GetTextureName(std::string_view property) const {
    const auto it = textures.find(property);
    return it == textures.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void Material::Release() {
    floats.clear();
    vectors.clear();
    textures.clear();
}

std::shared_ptr<Asset> Material::Decode(const AssetSource& source) {
    const auto fail = [&](const std::string& reason) { detail::FailAsset(source, reason); };
    const json root = detail::ParseJsonAsset(source);
    if (!root.is_object() || !root.contains("shader") || !root["shader"].is_string())
        fail("a material needs a \"shader\" string");
    auto material = std::make_shared<Material>(std::string(source.name), root["shader"].get<std::string>());
    const auto number = [&](const json& v, const std::string& where) {
        if (!v.is_number() || !std::isfinite(v.get<double>())) fail(where + " must be a finite number");
        return v.get<float>();
    };
    for (const auto& [key, value] : root.items()) {
        if (key == "shader") continue;
        if (!value.is_object()) fail(fmt::format("\"{}\" must be an object", key));
        if (key == "floats") {
            for (const auto& [p, v] : value.items()) material->SetFloat(p, number(v, "float \"" + p + "\""));
        } else if (key == "vectors") {
            for (const auto& [p, v] : value.items()) {
                if (!v.is_array() || v.size() != 4)
                    fail(fmt::format("vector \"{}\" must be [x, y, z, w]", p));
                const std::string where = "vector \"" + p + "\"";
                material->SetVector(p, glm::vec4(number(v[0], where), number(v[1], where),
                                                 number(v[2], where), number(v[3], where)));
            }
        } else if (key == "textures") {
            for (const auto& [p, v] : value.items()) {
                if (!v.is_string() || v.get<std::string>().empty())
                    fail(fmt::format("texture \"{}\" must name a texture asset", p));
                material->SetTextureName(p, v.get<std::string>());
            }
        } else {
            fail(fmt::format("unknown key \"{}\"", key));
        }
    }
    return material;
}

}  // namespace engine
