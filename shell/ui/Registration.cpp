/*
 * Ties the shell's UI component types to their document names and, where one is passed, to a
 * reader that copies the authored fields into the component. Plain values are stored directly.
 * Atlas and sprite names are only parked in pending members, together with a text saying where
 * they were written; SpriteAtlasList and SpriteAtlasSouce look theirs up later, in OnCreate. The
 * engine's components are registered before the shell's, and the pointer components come last.
 */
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

// Elements count from zero: the third name of AtlasList in a document called menu gives menu:
// field "AtlasList" element 2.
std::string WhereElement(const engine::FieldReader& r, const std::string& field, std::size_t i) {
    return Where(r, field) + " element " + std::to_string(i);
}

}  // namespace

void RegisterUIComponents() {
    engine::ui::RegisterComponents();
    engine::ComponentRegistry::RegisterOnce<CanvasAdaptive>("CanvasAdaptive");
    engine::ComponentRegistry::RegisterOnce<UIAdaptive>(
        "UIAdaptive", [](UIAdaptive& a, const engine::FieldReader& r) {
            const int type = r.GetInt("AdaptiveType", 0);
            // The range is checked ahead of the cast because the enumeration names only 0 to 6: 6
            // passes, while -1 and 7 go to Fail. An absent field reads as 0, which is None.
            if (type < 0 || type > 6) r.Fail("AdaptiveType", "expected 0 (None) to 6 (Center)");
            a.AdaptiveType = static_cast<EAdaptiveType>(type);
        });
    engine::ComponentRegistry::RegisterOnce<UILangText>(
        "UILangText", [](UILangText& t, const engine::FieldReader& r) { t.key = r.GetString("key", ""); });
    engine::ComponentRegistry::RegisterOnce<UIAtlasLoader>("UIAtlasLoader");
    engine::ComponentRegistry::RegisterOnce<SpriteAtlasList>(
        "SpriteAtlasList", [](SpriteAtlasList& list, const engine::FieldReader& r) {
            const std::vector<std::string> names =
                r.GetSpriteNameList("AtlasList", engine::SpriteReference::Kind::Atlas);
            // The place text is built here because OnCreate has no reader to ask; it can only
            // repeat the stored string in its error line.
            for (std::size_t i = 0; i < names.size(); ++i)
                list.pendingNames.emplace_back(names[i], WhereElement(r, "AtlasList", i));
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
            r.ForEachElement("ImageList", [&](const engine::FieldReader& e, std::size_t i) {
                ImageSpriteIndexData record;
                record.Image = e.GetComponentRef<engine::ui::Image>("Image");
                // Exactly one record is added per element, so in a list that starts empty, i is
                // also the record's index in ImageList. The pending sprites below carry that i as
                // their link to the record.
                index.ImageList.push_back(std::move(record));
                const std::vector<std::string> sprites = e.GetSpriteNameList("Sprites");
                for (std::size_t j = 0; j < sprites.size(); ++j) {
                    index.pendingSprites.push_back(
                        {i, sprites[j], WhereElement(r, "ImageList", i) + " sprite " + std::to_string(j)});
                }
            });
        });
    engine::ComponentRegistry::RegisterOnce<UIOutlet>(
        "UIOutlet", [](UIOutlet& outlet, const engine::FieldReader& r) {
            r.ForEachElement("OutletInfos", [&](const engine::FieldReader& e, std::size_t) {
                UIOutlet::OutletInfo info;
                info.Name = e.GetString("Name");
                info.ComponentType = e.GetString("ComponentType", "");
                // A registered type name makes Object refer to a component, any other name to a
                // scene object. The registry is asked while the document is being read, so a type
                // has to be registered by then to count as a component.
                if (engine::ComponentRegistry::IsRegistered(info.ComponentType))
                    info.Object = e.GetComponentRef<engine::Component>("Object");
                else
                    info.Object = e.GetObjectRef("Object");
                outlet.OutletInfos.push_back(std::move(info));
            });
        });
    RegisterPointerComponents();
}

}  // namespace Orn
