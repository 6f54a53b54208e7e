#pragma once
// A text widget: the string a UI element shows, its colour, size, alignment inside its rect node
// and how lines break. With rich text, "<color=#RRGGBB>" or "<color=#RRGGBBAA>" ... "</color>"
// colour spans of the string; "<b>", "<i>" and "<size=N>" are understood as well. Main thread only.
#include <string>

#include "engine/ui/Graphic.h"

namespace engine::ui {

// Where the text sits in its rectangle: rows top, middle, bottom; columns left, centre, right.
enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    const std::string& GetText() const { return text; }
    // Marks the vertices dirty when the text changes.
    void SetText(std::string value);
    // The string itself, for edits made while the vertices are being marked dirty (a dirty listener
    // adjusting the text before it is laid out): no further rebuild is requested.
    std::string& GetTextForInPlaceEdit() { return text; }

    int GetFontSize() const { return fontSize; }
    void SetFontSize(int value);
    TextAlignment GetAlignment() const { return alignment; }
    void SetAlignment(TextAlignment value);
    // Wrap at the rectangle's width (true) or let lines run past it (false). "\n" always breaks.
    bool GetWrap() const { return wrap; }
    void SetWrap(bool value);
    bool IsRichText() const { return richText; }
    void SetRichText(bool value);
    // Extra bold weight for captions and titles.
    bool IsBold() const { return bold; }
    void SetBold(bool value);

private:
    std::string text;
    int fontSize = 28;
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;
    bool richText = true;
    bool bold = false;
};

}  // namespace engine::ui
