/*
 * Registers the content widgets with the component registry under the type names that authored
 * data uses. Apart from RectMask, which is registered by name alone, each comes with a reader that
 * copies authored fields into the component. An optional field that is absent takes the default
 * written in its reader, and a value that a reader does not accept is reported through
 * FieldReader's Fail under its field name.
 */
#include <string>

#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Registration.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

namespace engine::ui {

void RegisterContentWidgets() {
    ComponentRegistry::RegisterOnce<NineSliceImage>(
        "NineSliceImage", [](NineSliceImage& image, const FieldReader& r) {
            ReadGraphic(image, r);
            ReadImage(image, r, true);
            const std::string center = r.GetString("center", "Stretch");
            // The match is exact and case-sensitive, so "tile" is reported just like an unknown
            // word.
            if (center != "Stretch" && center != "Tile") r.Fail("center", "expected \"Stretch\" or \"Tile\"");
            image.SetCenter(center == "Tile" ? SliceCenter::Tile : SliceCenter::Stretch);
            image.SetFillCenter(r.GetBool("fillCenter", true));
        });
    ComponentRegistry::RegisterOnce<RectMask>("RectMask");
    ComponentRegistry::RegisterOnce<ScrollView>("ScrollView", [](ScrollView& view, const FieldReader& r) {
        // A scroll view with nothing to scroll is an authoring slip, not an empty list: an empty list
        // still has its content node.
        const auto* field = "content";
        // An absent field and an explicit null are both caught here, before the reference is read.
        if (!r.Has(field) || r.IsNull(field))
            r.Fail(field,
                   "a scroll view needs its content: {\"ref\": \"<child>\", \"component\": \"RectNode\"}");
        view.SetContent(r.GetComponentRef<RectNode>(field));
        view.horizontal = r.GetBool("horizontal", false);
        view.vertical = r.GetBool("vertical", true);
        view.inertia = r.GetBool("inertia", true);
        const float rate = r.GetFloat("decelerationRate", 0.135f);
        // The test is written as a negated range so that NaN is refused too, since every
        // comparison with NaN is false. 0 is accepted and 1 is not.
        if (!(rate >= 0.0f && rate < 1.0f)) r.Fail("decelerationRate", "expected a number from 0 to below 1");
        view.decelerationRate = rate;
    });
    ComponentRegistry::RegisterOnce<ToggleGroup>("ToggleGroup", [](ToggleGroup& group, const FieldReader& r) {
        group.allowSwitchOff = r.GetBool("allowSwitchOff", false);
    });
    ComponentRegistry::RegisterOnce<Toggle>("Toggle", [](Toggle& toggle, const FieldReader& r) {
        toggle.SetIsOnWithoutNotify(r.GetBool("isOn", false));
        toggle.SetInteractable(r.GetBool("interactable", true));
        toggle.SetGraphic(r.GetComponentRef<Graphic>("graphic"));
        toggle.SetGroup(r.GetComponentRef<ToggleGroup>("group"));
    });
}

}  // namespace engine::ui
