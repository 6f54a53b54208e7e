/*
 * Holds what an image shows: its sprite, aspect flag, corner radius and fill settings. The setters
 * return early when nothing changes, and otherwise store the value and mark the vertices dirty. A
 * sprite given as text takes a longer path: SetPendingSprite stores the text, OnCreate resolves
 * it, and SetSprite installs the result, at once or when a late atlas arrives.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

void Image::SetSprite(SpriteRef value) {
    // Cleared even if the sprite turns out unchanged: an explicit choice cancels a pending one,
    // because the late callback in OnCreate compares this text before applying its sprite.
    pendingSprite.clear();
    if (value == sprite) return;
    sprite = std::move(value);
    SetVerticesDirty();
}

void Image::SetPreserveAspect(bool value) {
    if (value == preserveAspect) return;
    preserveAspect = value;
    SetVerticesDirty();
}

void Image::SetCornerRadius(float value) {
    // Written so that NaN, which fails the comparison, becomes 0 just as negative values do.
    value = value > 0.0f ? value : 0.0f;
    if (value == cornerRadius) return;
    cornerRadius = value;
    SetVerticesDirty();
}

void Image::SetFillAmount(float value) {
    // NaN would make every later comparison false: treat it as empty.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (value == fillAmount) return;
    fillAmount = value;
    SetVerticesDirty();
}

namespace {
int OriginCount(FillMethod method) {
    return method == FillMethod::Horizontal || method == FillMethod::Vertical ? 2 : 4;
}
}  // namespace

void Image::SetFillMethod(FillMethod value) {
    if (value == fillMethod) return;
    // Takes Radial360 as the highest value, so an enumerator added after it would be rejected
    // here. Throwing before the store leaves the image unchanged.
    if (static_cast<int>(value) < 0 || static_cast<int>(value) > static_cast<int>(FillMethod::Radial360))
        throw std::invalid_argument("unknown fill method " + std::to_string(static_cast<int>(value)));
    // Stored before the origin check, which must count for the new method: going from a radial
    // fill to Horizontal gives 2 origins, so origin 3 falls back to 0 while origin 1 is kept.
    fillMethod = value;
    // An origin of the old method may not exist for the new one (corner 3 of a radial fill).
    if (fillOrigin >= OriginCount(fillMethod)) fillOrigin = 0;
    SetVerticesDirty();
}

void Image::SetFillOrigin(int value) {
    // Checked against the current method, so when both change, set the method first: origin 3
    // throws while the fill is still Horizontal.
    if (value < 0 || value >= OriginCount(fillMethod))
        throw std::invalid_argument("fill origin " + std::to_string(value) +
                                    " does not exist for this fill "
                                    "method (0 to " +
                                    std::to_string(OriginCount(fillMethod) - 1) + ")");
    if (value == fillOrigin) return;
    fillOrigin = value;
    SetVerticesDirty();
}

void Image::SetFillClockwise(bool value) {
    if (value == fillClockwise) return;
    fillClockwise = value;
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    if (!sprite) return;
    if (auto* rect = RectNode::Of(GetSceneObject())) rect->SetSize(sprite.GetNativeSize());
}

// Only stores the text; OnCreate does the lookup, so this has to be called before it.
void Image::SetPendingSprite(std::string text, std::string where) {
    pendingSprite = std::move(text);
    pendingWhere = std::move(where);
}

void Image::OnCreate() {
    if (pendingSprite.empty()) return;
    const std::string where = pendingWhere + " (object \"" + GetSceneObject().GetName() + "\")";
    // A copy for the callback to compare with, as SetSprite empties the member.
    const std::string text = pendingSprite;
    // An atlas bound late arrives frames later: the image may be gone or given another sprite.
    Handle<Image> self(this);
    bool boundLate = false;
    SpriteRef resolved = SpriteAtlases::ResolveOrBindLate(
        text, where,
        [self, text](SpriteRef arrived) {
            if (Image* image = self.Get(); image && image->pendingSprite == text)
                image->SetSprite(std::move(arrived));
        },
        &boundLate);
    if (boundLate) return;  // the sprite stays pending until its atlas arrives
    pendingSprite.clear();
    SetSprite(std::move(resolved));
}

}  // namespace engine::ui
