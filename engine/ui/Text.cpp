/*
 * Changes the string and layout settings of a text widget: each setter returns early when nothing
 * changes, otherwise it stores the value and marks the vertices dirty.
 */
#include "engine/ui/Text.h"

#include <stdexcept>

namespace engine::ui {

void Text::SetText(std::string value) {
    if (value == text) return;
    text = std::move(value);
    SetVerticesDirty();
}

void Text::SetFontSize(int value) {
    // Checked before anything is stored, so a refused size leaves the old one in place.
    if (value <= 0) throw std::invalid_argument("a font size must be positive");
    if (value == fontSize) return;
    fontSize = value;
    SetVerticesDirty();
}

void Text::SetAlignment(TextAlignment value) {
    if (value == alignment) return;
    alignment = value;
    SetVerticesDirty();
}

void Text::SetWrap(bool value) {
    if (value == wrap) return;
    wrap = value;
    SetVerticesDirty();
}

void Text::SetRichText(bool value) {
    if (value == richText) return;
    richText = value;
    SetVerticesDirty();
}

void Text::SetBold(bool value) {
    if (value == bold) return;
    bold = value;
    SetVerticesDirty();
}

}  // namespace engine::ui
