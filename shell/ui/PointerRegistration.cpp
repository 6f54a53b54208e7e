/*
 * Tells the component registry how to fill pointer and widget components from a document. Each
 * reader lambda receives a component and a FieldReader and copies the fields over, mostly with a
 * fallback for an absent one. Values out of range are reported through Fail under the field's
 * name. The fallbacks overwrite the member initialisers, so they decide the defaults of a
 * component read from a document.
 */
#include "shell/ui/PointerRegistration.h"

#include <array>
#include <string>
#include <string_view>

#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Text.h"
#include "shell/ui/ContryClick.h"
#include "shell/ui/EventListener.h"
#include "shell/ui/JoystickComponent.h"
#include "shell/ui/ModelScrol.h"
#include "shell/ui/PressTriggers.h"
#include "shell/ui/RichTextAlphaUpdater.h"
#include "shell/ui/UICircleLayoutGroup.h"
#include "shell/ui/UIEffectSort.h"
#include "shell/ui/UIPolygonImage.h"

namespace Orn {

namespace {

// Reads a distance, time or pressure share; zero is accepted. The sign matters even where it seems
// harmless: DragMinDis is squared before it is compared, so -12 would act just like 12.
float NonNegative(const engine::FieldReader& r, std::string_view field, float fallback) {
    const float value = r.GetFloat(field, fallback);
    if (value < 0) r.Fail(field, "must not be negative");
    return value;
}

// A template, because the two long-press classes declare the same three fields separately and have
// no common base that holds them.
template <class T>
void ReadLongPress(T& t, const engine::FieldReader& r) {
    // These fallbacks repeat the initialisers in PressTriggers.h. Change both together, or a
    // trigger added by code will behave differently from one read from a document.
    t.durationThreshold = NonNegative(r, "durationThreshold", 0.7f);
    t.moveDisCancel = NonNegative(r, "moveDisCancel", 10.0f);
    t.pressureArg = NonNegative(r, "pressureArg", 0.6f);
}

// The order carries meaning: a name's position is cast to TextAlignment, so UpperLeft becomes 0,
// MiddleCenter 4 and LowerRight 8. It must follow the order of that enum.
constexpr std::array<std::string_view, 9> kAlignments{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                      "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                      "LowerLeft",  "LowerCenter",  "LowerRight"};

}  // namespace

void RegisterPointerComponents() {
    engine::ComponentRegistry::RegisterOnce<UIPolygonImage>(
        "UIPolygonImage", [](UIPolygonImage& image, const engine::FieldReader& r) {
            image.SetRaycastTarget(r.GetBool("raycastTarget", true));
        });
    engine::ComponentRegistry::RegisterOnce<UICircleLayoutGroup>(
        "UICircleLayoutGroup", [](UICircleLayoutGroup& g, const engine::FieldReader& r) {
            g.m_Radius = r.GetInt("m_Radius", 165);
            g.m_Sapce = r.GetFloat("m_Sapce", 45.0f);
            g.m_StartAxis = r.GetFloat("m_StartAxis", 0.0f);
            g.m_RotateChild = r.GetBool("m_RotateChild", true);
            // Without this field the component keeps the alignment it was built with, unlike the
            // fields above, which get a fallback from here.
            if (r.Has("childAlignment")) {
                const std::string name = r.GetString("childAlignment");
                std::size_t i = 0;
                while (i < kAlignments.size() && kAlignments[i] != name) ++i;
                // The index reaches the table's size only when no name matched. The comparison is
                // exact, so "upperleft" is reported too.
                if (i == kAlignments.size())
                    r.Fail("childAlignment", "expected UpperLeft, UpperCenter, ... LowerRight");
                g.childAlignment = static_cast<engine::ui::TextAlignment>(i);
            }
        });
    engine::ComponentRegistry::RegisterOnce<RichTextAlphaUpdater>(
        "RichTextAlphaUpdater", [](RichTextAlphaUpdater& u, const engine::FieldReader& r) {
            u.Txt = r.GetComponentRef<engine::ui::Text>("Txt");
        });
    engine::ComponentRegistry::RegisterOnce<UIEffectSort>("UIEffectSort",
                                                          [](UIEffectSort& s, const engine::FieldReader& r) {
                                                              s.IsAutoOrder = r.GetBool("IsAutoOrder", true);
                                                              s.Order = r.GetInt("Order", 0);
                                                          });
    engine::ComponentRegistry::RegisterOnce<EventListener>("EventListener");
    engine::ComponentRegistry::RegisterOnce<DragEventListener>("DragEventListener");
    engine::ComponentRegistry::RegisterOnce<DragDirEventTrigger>(
        "DragDirEventTrigger", [](DragDirEventTrigger& t, const engine::FieldReader& r) {
            t.DragMinDis = NonNegative(r, "DragMinDis", 12.0f);
        });
    engine::ComponentRegistry::RegisterOnce<LongPressEventTrigger>(
        "LongPressEventTrigger",
        [](LongPressEventTrigger& t, const engine::FieldReader& r) { ReadLongPress(t, r); });
    engine::ComponentRegistry::RegisterOnce<LongPressOrClickEventTrigger>(
        "LongPressOrClickEventTrigger", [](LongPressOrClickEventTrigger& t, const engine::FieldReader& r) {
            // With the fallbacks, and on a device without pressure, a held press reports onDown
            // after 0.15 seconds and onLongPress after 0.7.
            ReadLongPress(t, r);
            t.longPressMinTime = NonNegative(r, "longPressMinTime", 0.15f);
        });
    engine::ComponentRegistry::RegisterOnce<ModelScrol>("ModelScrol",
                                                        [](ModelScrol& m, const engine::FieldReader& r) {
                                                            // Both axes are off by default, so a document that
                                                            // names neither gets a model that does not turn.
                                                            m.Horizontal = r.GetBool("Horizontal", false);
                                                            m.Vertical = r.GetBool("Vertical", false);
                                                        });
    engine::ComponentRegistry::RegisterOnce<ContryClick>(
        "ContryClick", [](ContryClick& c, const engine::FieldReader& r) {
            c.earthStartPos = r.GetVec3("earthStartPos", glm::vec3(0.0f, 4.04f, -8.67f));
            c.cam = r.GetObjectRef("cam");
        });
    engine::ComponentRegistry::RegisterOnce<JoystickComponent>(
        "JoystickComponent", [](JoystickComponent& j, const engine::FieldReader& r) {
            j.TouchRadius = r.GetFloat("TouchRadius", 100.0f);
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // values; TouchedAxis and OnFrame divide by the radius.
            if (!(j.TouchRadius > 0)) r.Fail("TouchRadius", "must be positive");
            j.IsFixedPostion = r.GetBool("IsFixedPostion", false);
            j.IsFollowMouse = r.GetBool("IsFollowMouse", false);
            j.IsConstantSpeed = r.GetBool("IsConstantSpeed", false);
            // The joystick tests these handles before each use. If the base or the knob is absent,
            // getJoyStickAxis returns the old offset, so a drag reports (0,0) as its movement.
            j.rectJoyBg = r.GetComponentRef<engine::ui::RectNode>("rectJoyBg");
            j.rectJoyTouch = r.GetComponentRef<engine::ui::RectNode>("rectJoyTouch");
            j.rectJoyTouchDir = r.GetObjectRef("rectJoyTouchDir");
        });
}

}  // namespace Orn
