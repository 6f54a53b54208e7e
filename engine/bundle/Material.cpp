/*
 * Decodes a material's JSON and looks its properties up by name. Decode first reads the whole file
 * into a MaterialFile and then copies that through the setters. Floats, vectors and textures live
 * in separate maps, so one property name can exist in each kind.
 */
#include "engine/bundle/Material.h"

#include <array>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/detail/JsonAsset.h"
#include "engine/serialize/JsonMapper.h"

namespace engine {
namespace {

// The material as its file is shaped (see Material.h).
struct MaterialFile {
    // Optional, so that Decode can refuse a file without it.
    std::optional<std::string> shader;
    std::map<std::string, float> floats;
    std::map<std::string, std::array<float, 4>> vectors;
    std::map<std::string, std::string> textures;
};
ORN_JSON_STRICT_RECORD(MaterialFile, shader, floats, vectors, textures)

}  // namespace

// Returns a copy, so the result stays valid after a later SetFloat or Release.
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

// The shader name is kept, so GetShaderName still answers afterwards.
void Material::Release() {
    floats.clear();
    vectors.clear();
    textures.clear();
}

std::shared_ptr<Asset> Material::Decode(const AssetSource& source) {
    const auto fail = [&](const std::string& reason) { detail::FailAsset(source, reason); };
    MaterialFile file = detail::ReadJsonAsset<MaterialFile>(source);
    if (!file.shader) fail("a material needs a \"shader\" string");
    // Dereferences the optional, which needs fail above to have left the function.
    auto material = std::make_shared<Material>(std::string(source.name), std::move(*file.shader));
    for (auto& [property, value] : file.floats) material->SetFloat(property, value);
    for (auto& [property, v] : file.vectors) material->SetVector(property, glm::vec4(v[0], v[1], v[2], v[3]));
    for (auto& [property, texture] : file.textures) {
        // Only an empty name is refused; whether such a texture exists is not looked up while
        // decoding.
        if (texture.empty()) fail(fmt::format("texture \"{}\" must name a texture asset", property));
        material->SetTextureName(property, std::move(texture));
    }
    return material;
}

}  // namespace engine
