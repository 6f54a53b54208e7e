/*
 * Teaches the component registry how to build the UI widgets from document fields.
 * RegisterComponents pairs each type with its document name and a reader; readers take values from
 * a FieldReader with a default, report bad ones through Fail, and store the rest. ReadGraphic and
 * ReadImage hold the fields that several widgets share. RectNode and RatioFrame are read through
 * UIFieldAccess, a friend that writes their private members directly, because their setters would
 * reach for a scene node; their OnCreate applies the stored values later.
 */
#include "engine/ui/Registration.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputRegistration.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RatioFrame.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine::ui {

// Readers run on detached components while a document is validated: they store values and touch
// no node.
struct UIFieldAccess {
    static void Read(RectNode& rect, const FieldReader& r) {
        // The four numbers are the minimum x and y, then the maximum x and y. Without the field
        // both anchors sit at the parent's centre.
        const glm::vec4 anchors = r.GetVec4("anchors", glm::vec4(0.5f));
        rect.anchorMin = {anchors.x, anchors.y};
        rect.anchorMax = {anchors.z, anchors.w};
        rect.pivot = {r.GetFloat("pivotX", 0.5f), r.GetFloat("pivotY", 0.5f)};
        // Any one of these fields rules out "offsets", since both forms determine the same
        // position and size delta.
        const bool hasPlacement =
            r.Has("anchoredX") || r.Has("anchoredY") || r.Has("width") || r.Has("height");
        if (r.Has("offsets")) {
            if (hasPlacement)
                r.Fail("offsets", "give either \"offsets\" or anchoredX/anchoredY/width/height, not both");
            const glm::vec4 o = r.GetVec4("offsets");
            const glm::vec2 offsetMin{o.x, o.y}, offsetMax{o.z, o.w};
            // Solves GetOffsetMin and GetOffsetMax for the stored values. Offsets 10, 20, -10, -20
            // with pivot 0.5 give a size delta of (-20, -40) and a position of (10 - 10, 20 - 20)
            // = (0, 0), a margin inside the anchors.
            rect.sizeDelta = offsetMax - offsetMin;
            rect.anchoredPosition = offsetMin + rect.sizeDelta * rect.pivot;
        } else {
            rect.anchoredPosition = {r.GetFloat("anchoredX", 0.0f), r.GetFloat("anchoredY", 0.0f)};
            rect.sizeDelta = {r.GetFloat("width", 100.0f), r.GetFloat("height", 100.0f)};
        }
    }
    static void Read(RatioFrame& fitter, const FieldReader& r) {
        const int mode = r.GetInt("mode", 0);
        // The bounds are the first and last AspectMode numbers, so the cast below yields a named
        // mode. A mode added to the enum needs the upper bound raised as well.
        if (mode < 0 || mode > 4) r.Fail("mode", "expected 0 (none) to 4 (envelope parent)");
        fitter.mode = static_cast<AspectMode>(mode);
        const float ratio = r.GetFloat("ratio", 1.0f);
        // The negated form catches NaN along with zero and negative values.
        if (!(ratio > 0.0f)) r.Fail("ratio", "must be positive");
        fitter.ratio = ratio;
    }
};

namespace {

// The index of a name is cast to TextAlignment, so the order of this list decides which alignment
// a document gets.
constexpr std::array<std::string_view, 9> kAlignments{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                      "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                      "LowerLeft",  "LowerCenter",  "LowerRight"};

// Must stay in the order of the FillMethod enumerators, because ReadImage casts the index:
// "Radial90" is found at 2 and becomes FillMethod::Radial90.
constexpr std::array<std::string_view, 5> kFillMethods{"Horizontal", "Vertical", "Radial90", "Radial180",
                                                       "Radial360"};

}  // namespace

void ReadGraphic(Graphic& g, const FieldReader& r) {
    g.SetColor(r.GetVec4("color", glm::vec4(1.0f)));
    g.SetRaycastTarget(r.GetBool("raycastTarget", true));
}

// Reads the fields of an image apart from those ReadGraphic covers. The nineSlice flag is handed
// on to the sprite name lookup; the plain Image reader passes false.
void ReadImage(Image& image, const FieldReader& r, bool nineSlice) {
    image.SetPreserveAspect(r.GetBool("preserveAspect", false));
    image.SetCornerRadius(r.GetFloat("cornerRadius", 0.0f));
    const std::string method = r.GetString("fillMethod", "Horizontal");
    const auto known = std::find(kFillMethods.begin(), kFillMethods.end(), method);
    if (known == kFillMethods.end())
        r.Fail("fillMethod", "expected Horizontal, Vertical, Radial90, Radial180 or Radial360");
    // Set before the origin, whose range check reads the method back from the image.
    image.SetFillMethod(static_cast<FillMethod>(known - kFillMethods.begin()));
    const int origin = r.GetInt("fillOrigin", 0);
    // Relies on Horizontal and Vertical being the first two enumerators: these have two origins, 0
    // and 1, while the radial methods have four, 0 to 3. Origin 2 is thus accepted for Radial90
    // and reported for Vertical.
    if (origin < 0 || origin > (image.GetFillMethod() <= FillMethod::Vertical ? 1 : 3))
        r.Fail("fillOrigin", "no such origin for this fill method");
    image.SetFillOrigin(origin);
    const float amount = r.GetFloat("fillAmount", 1.0f);
    // SetFillAmount would clamp quietly, so the range is checked here to report a wrong document
    // value instead. The negated form also catches NaN.
    if (!(amount >= 0.0f && amount <= 1.0f)) r.Fail("fillAmount", "expected 0 to 1");
    image.SetFillAmount(amount);
    image.SetFillClockwise(r.GetBool("fillClockwise", true));
    const std::string sprite = r.GetSpriteName("sprite", SpriteReference::Kind::Sprite, nineSlice);
    // The name is just stored here and is resolved to a sprite when the widget is created. The
    // second argument carries the document name and field, so that an error at that later point
    // can still say where the name came from.
    if (!sprite.empty())
        image.SetPendingSprite(sprite, std::string(r.GetDocumentName()) + ": field \"sprite\"");
}

// One call covers the whole UI: the types below, then the input components and the content widgets
// through their own functions at the end. The name strings are what documents refer to, so
// changing one breaks the documents that use it.
void RegisterComponents() {
    ComponentRegistry::RegisterOnce<RectNode>(
        "RectNode", [](RectNode& n, const FieldReader& r) { UIFieldAccess::Read(n, r); });
    ComponentRegistry::RegisterOnce<Canvas>(
        "Canvas", [](Canvas& c, const FieldReader& r) { c.SetSortingOrder(r.GetInt("sortingOrder", 0)); });
    ComponentRegistry::RegisterOnce<CanvasScaler>("CanvasScaler", [](CanvasScaler& s, const FieldReader& r) {
        s.referenceResolution = {r.GetFloat("referenceWidth", 1080.0f),
                                 r.GetFloat("referenceHeight", 1920.0f)};
        // Negated so that NaN fails as well as zero and negative sizes.
        if (!(s.referenceResolution.x > 0) || !(s.referenceResolution.y > 0))
            r.Fail("referenceWidth", "the reference resolution must be positive");
        s.matchWidthOrHeight = r.GetFloat("match", 0.0f);
    });
    ComponentRegistry::RegisterOnce<Text>("Text", [](Text& t, const FieldReader& r) {
        ReadGraphic(t, r);
        t.SetText(r.GetString("text", ""));
        const int size = r.GetInt("fontSize", 28);
        if (size <= 0) r.Fail("fontSize", "must be positive");
        t.SetFontSize(size);
        // Without the field the text keeps the alignment it was constructed with, so no default is
        // repeated here.
        if (r.Has("alignment")) {
            const std::string name = r.GetString("alignment");
            std::size_t i = 0;
            while (i < kAlignments.size() && kAlignments[i] != name) ++i;
            // The loop stops at the size of the list when no name matches. "MiddleLeft" stops at
            // 3, which is the value cast below.
            if (i == kAlignments.size())
                r.Fail("alignment", "expected UpperLeft, UpperCenter, ... LowerRight");
            t.SetAlignment(static_cast<TextAlignment>(i));
        }
        t.SetWrap(r.GetBool("wrap", true));
        t.SetRichText(r.GetBool("richText", true));
        t.SetBold(r.GetBool("bold", false));
    });
    ComponentRegistry::RegisterOnce<Image>("Image", [](Image& image, const FieldReader& r) {
        // Colour and raycast flag come first from the shared reader, as in Text; ReadImage does
        // not touch them.
        ReadGraphic(image, r);
        ReadImage(image, r, false);
    });
    ComponentRegistry::RegisterOnce<Slider>("Slider", [](Slider& s, const FieldReader& r) {
        s.SetFillRect(r.GetComponentRef<RectNode>("fillRect"));
        s.SetHandleRect(r.GetComponentRef<RectNode>("handleRect"));
        s.SetValueWithoutNotify(r.GetFloat("value", 0.0f));
    });
    ComponentRegistry::RegisterOnce<Button>("Button", [](Button& b, const FieldReader& r) {
        b.SetInteractable(r.GetBool("interactable", true));
    });
    ComponentRegistry::RegisterOnce<GroupAlpha>("GroupAlpha", [](GroupAlpha& g, const FieldReader& r) {
        g.SetAlpha(r.GetFloat("alpha", 1.0f));
        g.SetBlocksRaycasts(r.GetBool("blocksRaycasts", true));
    });
    ComponentRegistry::RegisterOnce<RatioFrame>(
        "RatioFrame", [](RatioFrame& f, const FieldReader& r) { UIFieldAccess::Read(f, r); });
    ComponentRegistry::RegisterOnce<LayoutGroup>("LayoutGroup", [](LayoutGroup& g, const FieldReader& r) {
        const std::string axis = r.GetString("axis", "Vertical");
        // Checked by exact, case-sensitive comparison, so that a misspelt axis is reported and not
        // taken for Vertical by the conditional below.
        if (axis != "Horizontal" && axis != "Vertical")
            r.Fail("axis", "expected \"Horizontal\" or \"Vertical\"");
        g.axis = axis == "Horizontal" ? LayoutAxis::Horizontal : LayoutAxis::Vertical;
        g.spacing = r.GetFloat("spacing", 0.0f);
        // The order is left, right, top, bottom, which differs from the x, y, width, height of a
        // rectangle field: 10, 20, 0, 0 indents the left by 10 and the right by 20.
        g.padding = r.GetVec4("padding", glm::vec4(0.0f));
        g.controlChildSize = r.GetBool("controlChildSize", false);
        g.centerChildren = r.GetBool("centerChildren", false);
    });
    RegisterInputComponents();
    RegisterContentWidgets();
}

}  // namespace engine::ui
