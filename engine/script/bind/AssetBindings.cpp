/*
 * Exposes bundle content to Lua: assets, textures, sprites and their atlases, materials, and
 * templates that make scene objects. BindAssets registers the classes. The small functions above
 * it reshape engine results for the binder, turning views, pointers and sizes into owned strings,
 * optional values and plain ints. Asset is bound first, since the texture, atlas, material and
 * template classes all name it as their base, and Asset itself builds on Object.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/bundle/Material.h"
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

// Returns a copy of the sprite, so the caller holds no pointer into the atlas. An unknown name
// becomes an empty optional.
std::optional<Sprite> GetSprite(const SpriteAtlas& atlas, std::string_view name) {
    const Sprite* s = atlas.GetSprite(name);
    return s ? std::optional<Sprite>(*s) : std::nullopt;
}

std::vector<std::string> SpriteNames(const SpriteAtlas& atlas) {
    std::vector<std::string> names;
    // The names keep the order of the atlas's own sprite list, and an empty atlas gives an empty
    // vector.
    for (const Sprite& s : atlas.GetSprites()) names.push_back(s.name);
    return names;
}

int SpriteCount(const SpriteAtlas& atlas) {
    return static_cast<int>(atlas.GetSpriteCount());
}

// Returning a shared_ptr gives the caller a share in the texture's ownership instead of a bare
// pointer.
std::shared_ptr<Texture> AtlasTexture(const SpriteAtlas& atlas) {
    return atlas.GetTexture();
}

SceneObject* Instantiate(const Template& t, Node* parent) {
    return t.Instantiate(parent);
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
    // A sprite has no Base<Asset>: it is plain data, so its members are bound as fields.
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
    domain.Class<Template>("engine.Template")
        .Base<Asset>()
        .Doc("A scene-object tree to make copies of.")
        .Method<&Instantiate>("Instantiate")
        .Doc("A new copy under `parent` (a node) or as a root of the active scene.");
}

}  // namespace engine::script::bind
