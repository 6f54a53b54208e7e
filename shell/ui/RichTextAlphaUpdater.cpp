/*
 * Listens for the label's vertices being marked dirty and then patches the alpha digits in its
 * text. The listener lives from OnEnable to OnDisable, and a non-zero _vertDirtyAction means it is
 * installed.
 */
#include "shell/ui/RichTextAlphaUpdater.h"

#include <algorithm>

#include "engine/core/SceneObject.h"

void RichTextAlphaUpdater::RewriteAlpha(std::string& text, const char alpha[2]) {
    ForEachColorTag(text, [&](std::size_t digits) {
        // The offset points at the first of RRGGBBAA, so the alpha pair sits at +6 and +7.
        text[digits + 6] = alpha[0];
        text[digits + 7] = alpha[1];
    });
}

void RichTextAlphaUpdater::OnEnable() {
    if (!Txt) Txt = GetSceneObject().GetComponent<engine::ui::Text>();
    engine::ui::Text* text = Txt.Get();
    if (!text || _vertDirtyAction != 0) return;
    _vertDirtyAction = text->AddVerticesDirtyListener([this](engine::ui::Graphic&) { OnVerticesDirty(); });
}

void RichTextAlphaUpdater::OnDisable() {
    if (engine::ui::Text* text = Txt.Get()) text->RemoveVerticesDirtyListener(_vertDirtyAction);
    _vertDirtyAction = 0;
}

void RichTextAlphaUpdater::OnVerticesDirty() {
    engine::ui::Text* text = Txt.Get();
    if (!text) return;
    const int alpha =
        std::clamp(static_cast<int>(text->GetColor().a * static_cast<float>(ColorMax)), 0, ColorMax);
    // _prevAlpha starts at 0, so a label that is fully transparent at first is caught only by the
    // empty _hexAlpha. Alpha 0.5 gives 127, written as 7f.
    if (!_hexAlpha || alpha != _prevAlpha) {
        static constexpr char kDigits[] = "0123456789abcdef";
        _prevAlpha = alpha;
        _hexAlpha = std::string{kDigits[alpha >> 4], kDigits[alpha & 15]};
    }
    RewriteAlpha(text->GetTextForInPlaceEdit(), _hexAlpha->data());
}
