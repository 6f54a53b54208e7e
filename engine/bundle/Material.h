#pragma once
// A shader name with named properties. Stored as JSON:
//   {"shader": "Custom/OcclusionTransparent", "floats": {"_Alpha": 0.5},
//    "vectors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": "<texture asset name>"}}
// Texture properties name a texture asset (of the same bundle or of a dependency); the renderer
// resolves them when it draws.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource;

class Material : public Asset {
public:
    static constexpr std::string_view kTypeName = "Material";
    Material(std::string name, std::string shaderName)
        : Asset(std::move(name)), shaderName(std::move(shaderName)) {}

    std::string_view GetTypeName() const override { return kTypeName; }
    const std::string& GetShaderName() const { return shaderName; }
    void SetShaderName(std::string value) { shaderName = std::move(value); }

    // Empty when the material has no property of that name and kind.
    std::optional<float> GetFloat(std::string_view property) const;
    std::optional<glm::vec4> GetVector(std::string_view property) const;
    std::optional<std::string> GetTextureName(std::string_view property) const;
    void SetFloat(std::string property, float value) { floats[std::move(property)] = value; }
    void SetVector(std::string property, glm::vec4 value) { vectors[std::move(property)] = value; }
    void SetTextureName(std::string property, std::string texture) {
        textures[std::move(property)] = std::move(texture);
    }

    const std::map<std::string, float, std::less<>>& GetFloats() const { return floats; }
    const std::map<std::string, glm::vec4, std::less<>>& GetVectors() const { return vectors; }
    const std::map<std::string, std::string, std::less<>>& GetTextureNames() const { return textures; }

    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override;

private:
    std::string shaderName;
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, glm::vec4, std::less<>> vectors;
    std::map<std::string, std::string, std::less<>> textures;
};

}  // namespace engine
