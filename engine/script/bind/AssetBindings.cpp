#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/Mesh.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"

namespace engine::script::bind {

namespace {

std::string TypeName(const Asset& a) {
    return std::string(a.GetTypeName());
}

std::optional<Sprite> GetSprite(const SpriteAtlas& atlas, std::string_view name) {
    const Sprite* s = atlas.GetSprite(name);
    return s ? std::optional<Sprite>(*s) : std::nullopt;
}

std::vector<std::string> SpriteNames(const SpriteAtlas& atlas) {
    std::vector<std::string> names;
    for (const Sprite& s : atlas.GetSprites()) names.push_back(s.name);
    return names;
}

int SpriteCount(const SpriteAtlas& atlas) {
    return static_cast<int>(atlas.GetSpriteCount());
}

std::shared_ptr<Texture> AtlasTexture(const SpriteAtlas& atlas) {
    return atlas.GetTexture();
}

SceneObject* Instantiate(const Template& t, Node* parent) {
    return t.Instantiate(parent);
}

std::int64_t VertexCount(const Mesh& m) {
    return static_cast<std::int64_t>(m.GetPositions().size());
}

std::int64_t TriangleCount(const Mesh& m) {
    return static_cast<std::int64_t>(m.GetTriangleCount());
}

std::int64_t PartCount(const Mesh& m) {
    return static_cast<std::int64_t>(m.GetParts().size());
}

// Copies: a mesh of a million vertices is not something to read per frame.
std::vector<glm::vec3> Positions(const Mesh& m) {
    return m.GetPositions();
}

std::vector<std::string> PartMaterialNames(const Mesh& m) {
    std::vector<std::string> names;
    names.reserve(m.GetParts().size());
    for (const MeshPart& part : m.GetParts()) names.push_back(part.materialName);
    return names;
}

std::int64_t SampleCount(const AudioClip& c) {
    return static_cast<std::int64_t>(c.GetSamples());
}

}  // namespace

void BindAssets(Domain& domain) {
    domain.Class<Asset>("engine.Asset")
        .Base<Object>()
        .Doc(
            "Content of a resource bundle. Unloading the bundle destroys it: a held asset then raises at its "
            "next "
            "use.")
        .Property<&TypeName>("typeName")
        .Property<&Asset::GetBundleName>("bundleName");
    domain.Class<Texture>("engine.Texture")
        .Base<Asset>()
        .Property<&Texture::GetWidth>("width")
        .Property<&Texture::GetHeight>("height");
    domain.Class<Sprite>("engine.Sprite")
        .ValueType()
        .Doc("A named rectangle of an atlas in pixels from the image's top-left corner (value type).")
        .Field<&Sprite::name>("name")
        .Field<&Sprite::x>("x")
        .Field<&Sprite::y>("y")
        .Field<&Sprite::width>("width")
        .Field<&Sprite::height>("height");
    domain.Class<SpriteAtlas>("engine.SpriteAtlas")
        .Base<Asset>()
        .Method<&GetSprite>("GetSprite")
        .Doc("The sprite of that name, or nil.")
        .Method<&SpriteNames>("GetSpriteNames")
        .Property<&SpriteCount>("spriteCount")
        .Property<&AtlasTexture>("texture");
    domain.Class<Material>("engine.Material")
        .Base<Asset>()
        .Property<&Material::GetShaderName, &Material::SetShaderName>("shaderName")
        .Method<&Material::GetFloat>("GetFloat")
        .Doc("nil when the material has no such property.")
        .Method<&Material::SetFloat>("SetFloat")
        .Method<&Material::GetVector>("GetVector")
        .Method<&Material::SetVector>("SetVector")
        .Method<&Material::GetTextureName>("GetTextureName")
        .Method<&Material::SetTextureName>("SetTextureName");
    domain.Class<Mesh>("engine.Mesh")
        .Base<Asset>()
        .Doc(
            "Triangle geometry of a glTF 2.0 file (`.gltf` or `.glb`): every mesh node flattened into one "
            "vertex list with its node's transform applied, one part per glTF primitive; a renderer's "
            "material i draws part i.")
        .Property<&VertexCount>("vertexCount")
        .Property<&TriangleCount>("triangleCount")
        .Property<&PartCount>("partCount")
        .Property<&Mesh::GetBoundsMin>("boundsMin")
        .Doc("The lower corner of the box around the vertices, in the file's space (metres).")
        .Property<&Mesh::GetBoundsMax>("boundsMax")
        .Method<&Positions>("GetPositions")
        .Doc("A copy of the vertex positions.")
        .Method<&PartMaterialNames>("GetPartMaterialNames")
        .Doc("The glTF material name of each part, in part order (\"\" where the file names none).");
    domain.Enum<AudioFormat>("engine.AudioFormat",
                             {{"Wav", AudioFormat::Wav}, {"OggVorbis", AudioFormat::OggVorbis}});
    domain.Class<AudioClip>("engine.AudioClip")
        .Base<Asset>()
        .Doc(
            "A sound of a bundle (PCM WAV or Ogg Vorbis), measured when it was loaded. Nothing plays sound "
            "in this engine layer yet: the clip is data for a player to come.")
        .Property<&AudioClip::GetLength>("length")
        .Doc("Seconds.")
        .Property<&AudioClip::GetChannels>("channels")
        .Property<&AudioClip::GetFrequency>("frequency")
        .Doc("The sample rate: samples per second per channel.")
        .Property<&SampleCount>("samples")
        .Doc("Samples per channel.")
        .Property<&AudioClip::GetFormat>("format");
    domain.Class<Template>("engine.Template")
        .Base<Asset>()
        .Doc("A scene-object tree to make copies of.")
        .Method<&Instantiate>("Instantiate")
        .Doc("A new copy under `parent` (a node) or as a root of the active scene.");
}

}  // namespace engine::script::bind
