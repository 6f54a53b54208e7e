#include "shell/ui/Registration.h"

#include <string>

#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/Registration.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/ImageSpriteIndex.h"
#include "shell/ui/PointerRegistration.h"
#include "shell/ui/SpriteAtlasHolders.h"
#include "shell/ui/UIAdaptive.h"
#include "shell/ui/UIAtlasLoader.h"
#include "shell/ui/UILangText.h"
#include "shell/ui/UIOutlet.h"

namespace Orn {

namespace {

std::string Where(const engine::FieldReader& r, const std::string& field) {
    return std::string(r.GetDocumentName()) + ": field \"" + field + "\"";
}

std::string Indexed(std::string_view base, std::size_t i, std::string_view member = {}) {
    std::string name = std::string(base) + "." + std::to_string(i);
    if (!member.empty()) name += "." + std::string(member);
    return name;
}

}  // namespace

void RegisterUIComponents() {
    engine::ui::RegisterComponents();
    engine::ComponentRegistry::RegisterOnce<CanvasAdaptive>("CanvasAdaptive");
    engine::ComponentRegistry::RegisterOnce<UIAdaptive>(
        "UIAdaptive", [](UIAdaptive& a, const engine::FieldReader& r) {
            const int type = r.GetInt("AdaptiveType", 0);
            if (type < 0 || type > 6) r.Fail("AdaptiveType", "expected 0 (None) to 6 (Center)");
            a.AdaptiveType = static_cast<EAdaptiveType>(type);
        });
    engine::ComponentRegistry::RegisterOnce<UILangText>(
        "UILangText", [](UILangText& t, const engine::FieldReader& r) { t.key = r.GetString("key", ""); });
    engine::ComponentRegistry::RegisterOnce<UIAtlasLoader>("UIAtlasLoader");
    engine::ComponentRegistry::RegisterOnce<SpriteAtlasList>(
        "SpriteAtlasList", [](SpriteAtlasList& list, const engine::FieldReader& r) {
            for (std::size_t i = 0; r.Has(Indexed("AtlasList", i)); ++i) {
                const std::string field = Indexed("AtlasList", i);
                list.pendingNames.emplace_back(r.GetSpriteName(field, engine::SpriteReference::Kind::Atlas),
                                               Where(r, field));
            }
        });
    engine::ComponentRegistry::RegisterOnce<SpriteAtlasSouce>(
        "SpriteAtlasSouce", [](SpriteAtlasSouce& s, const engine::FieldReader& r) {
            s.pendingName = r.GetSpriteName("Souce", engine::SpriteReference::Kind::Atlas);
            s.pendingWhere = Where(r, "Souce");
        });
    engine::ComponentRegistry::RegisterOnce<ImageSpriteIndex>(
        "ImageSpriteIndex", [](ImageSpriteIndex& index, const engine::FieldReader& r) {
            index.Index = r.GetInt("Index", 0);
            index.IsSetNativeSize = r.GetBool("IsSetNativeSize", false);
            for (std::size_t i = 0; r.Has(Indexed("ImageList", i, "Image")); ++i) {
                ImageSpriteIndexData record;
                record.Image = r.GetComponentRef<engine::ui::Image>(Indexed("ImageList", i, "Image"));
                index.ImageList.push_back(std::move(record));
                const std::string sprites = Indexed("ImageList", i, "Sprites");
                for (std::size_t j = 0; r.Has(Indexed(sprites, j)); ++j) {
                    const std::string field = Indexed(sprites, j);
                    const std::string text = r.GetSpriteName(field);
                    index.pendingSprites.push_back({i, text, Where(r, field)});
                }
            }
        });
    engine::ComponentRegistry::RegisterOnce<UIOutlet>(
        "UIOutlet", [](UIOutlet& outlet, const engine::FieldReader& r) {
            for (std::size_t i = 0; r.Has(Indexed("OutletInfos", i, "Name")); ++i) {
                UIOutlet::OutletInfo info;
                info.Name = r.GetString(Indexed("OutletInfos", i, "Name"));
                info.ComponentType = r.GetString(Indexed("OutletInfos", i, "ComponentType"), "");
                const std::string objectField = Indexed("OutletInfos", i, "Object");
                if (engine::ComponentRegistry::IsRegistered(info.ComponentType))
                    info.Object = r.GetComponentRef<engine::Component>(objectField);
                else
                    info.Object = r.GetObjectRef(objectField);
                outlet.OutletInfos.push_back(std::move(info));
            }
        });
    RegisterPointerComponents();
}

}  // namespace Orn
