/*
 * Registers four widget classes on the script domain: nine-slice images, scroll views, toggle
 * groups and toggles. Plain fields, accessor pairs and member functions are bound directly.
 * Lambdas step in where a C++ type has to change shape for the script: the slice centre crosses as
 * a string, and listener ids cross as doubles. The id returned when a listener is added must be
 * kept by the script, since it is what the matching remove call takes.
 */
#include "shell/script/bindings/WidgetBindings.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/script/Callback.h"
#include "engine/script/ClassBinder.h"
#include "engine/script/Domain.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

namespace Orn {

void BindUIWidgets(engine::script::Domain& domain) {
    using engine::SceneObject;
    using engine::ui::NineSliceImage;
    using engine::ui::ScrollView;
    using engine::ui::SliceCenter;
    using engine::ui::Toggle;
    using engine::ui::ToggleGroup;

    // Image is named as the base here, while the three classes below name engine::Component. The
    // centre is a pair of methods rather than a property because both directions translate between
    // the enum and a string.
    domain.Class<NineSliceImage>("engine.ui.NineSliceImage")
        .Base<engine::ui::Image>()
        .Static("Of", [](SceneObject& o) { return o.GetComponent<NineSliceImage>(); })
        // "Stretch" or "Tile".
        .Method("GetCenter",
                [](const NineSliceImage& i) {
                    // Tile is the one value tested for, so any other enum value reads as
                    // "Stretch".
                    return std::string(i.GetCenter() == SliceCenter::Tile ? "Tile" : "Stretch");
                })
        .Method("SetCenter",
                [](NineSliceImage& i, std::string center) {
                    // The match is exact and case-sensitive, and it comes before the image is
                    // touched: "tile" throws and leaves the current centre as it was.
                    if (center != "Stretch" && center != "Tile")
                        throw std::invalid_argument("SetCenter: expected \"Stretch\" or \"Tile\", got \"" +
                                                    center + "\"");
                    // Only the two accepted strings reach this line, so whatever is not "Tile"
                    // must be "Stretch".
                    i.SetCenter(center == "Tile" ? SliceCenter::Tile : SliceCenter::Stretch);
                })
        .Property<&NineSliceImage::GetFillCenter, &NineSliceImage::SetFillCenter>("fillCenter")
        .Property<&NineSliceImage::GetAlpha, &NineSliceImage::SetAlpha>("alpha");

    // A property given a getter alone, as velocity and isDragging are, can be read but not written
    // by the script.
    domain.Class<ScrollView>("engine.ui.ScrollView")
        .Base<engine::Component>()
        .Static("Of", [](SceneObject& o) { return o.GetComponent<ScrollView>(); })
        .Field<&ScrollView::horizontal>("horizontal")
        .Field<&ScrollView::vertical>("vertical")
        .Field<&ScrollView::inertia>("inertia")
        .Field<&ScrollView::decelerationRate>("decelerationRate")
        .Property<&ScrollView::GetNormalizedPosition, &ScrollView::SetNormalizedPosition>(
            "normalizedPosition")
        .Property<&ScrollView::GetVelocity>("velocity")
        .Property<&ScrollView::IsDragging>("isDragging")
        .Method<&ScrollView::StopMovement>("StopMovement")
        // fn(normalizedPosition) whenever the content moved; returns an id for RemoveScrollListener.
        .Method("AddScrollListener",
                [](ScrollView& v, std::function<void(glm::vec2)> fn) {
                    // A double holds whole numbers exactly up to 2^53, so an id such as 7 goes out
                    // as 7.0 and is cast back to 7 when the listener is removed.
                    return static_cast<double>(v.AddScrollListener(std::move(fn)));
                })
        .Method("RemoveScrollListener",
                [](ScrollView& v, double id) { v.RemoveScrollListener(static_cast<std::uint64_t>(id)); });

    domain.Class<ToggleGroup>("engine.ui.ToggleGroup")
        .Base<engine::Component>()
        .Static("Of", [](SceneObject& o) { return o.GetComponent<ToggleGroup>(); })
        .Field<&ToggleGroup::allowSwitchOff>("allowSwitchOff")
        .Method<&ToggleGroup::GetActiveToggle>("GetActiveToggle")
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Method<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff");

    // isOn writes through SetIsOn, while SetIsOnWithoutNotify is bound separately so that a script
    // can choose either path.
    domain.Class<Toggle>("engine.ui.Toggle")
        .Base<engine::Component>()
        .Static("Of", [](SceneObject& o) { return o.GetComponent<Toggle>(); })
        .Property<&Toggle::GetIsOn, &Toggle::SetIsOn>("isOn")
        .Property<&Toggle::IsInteractable, &Toggle::SetInteractable>("interactable")
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
        .Method<&Toggle::Click>("Click")
        .Property<&Toggle::GetGroup, &Toggle::SetGroup>("group")
        // fn(isOn) after every change; returns an id for RemoveValueListener.
        .Method("AddValueListener",
                [](Toggle& t, std::function<void(bool)> fn) {
                    // The id belongs to this toggle's own listener list, so it has to be given
                    // back to the same toggle.
                    return static_cast<double>(t.AddValueListener(std::move(fn)));
                })
        .Method("RemoveValueListener",
                [](Toggle& t, double id) { t.RemoveValueListener(static_cast<std::uint64_t>(id)); })
        .Method<&Toggle::RemoveAllListeners>("RemoveAllListeners");
}

}  // namespace Orn
