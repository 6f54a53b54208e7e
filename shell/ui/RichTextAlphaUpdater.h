#pragma once
// Keeps the alpha written inside the rich-text colour tags of a label ("<color=#RRGGBBAA>") equal
// to the label's own alpha, so that fading the label fades its coloured parts too. The digits are
// rewritten in place whenever the label's vertices are marked dirty, before they are rebuilt; the
// text keeps its length and asks for no further rebuild. Tags with six digits (no alpha) or with
// anything but hexadecimal digits are left alone. Main thread only.
//
// The tags are found by a small scanner rather than std::regex: it matches exactly what the
// pattern "<color=#([a-f0-9]{8})>" matches case-insensitively, and it allocates nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

class RichTextAlphaUpdater : public engine::Component {
public:
    static constexpr int ColorMax = 255;

    // The label; taken from the own object when not authored.
    engine::Handle<engine::ui::Text> Txt;

    // Calls found(offset of the first of the eight digits) for every colour tag with eight hex
    // digits, left to right, matches not overlapping.
    template <class F>
    static void ForEachColorTag(std::string_view text, F&& found);
    // Overwrites the alpha digits of every such tag with `alpha` (two characters).
    static void RewriteAlpha(std::string& text, const char alpha[2]);

    // The cached alpha text (two lowercase hex digits), empty before the first rewrite.
    std::optional<std::string> GetHexAlpha() const { return _hexAlpha; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnVerticesDirty();

    std::uint64_t _vertDirtyAction = 0;  // the registered listener
    std::int32_t _prevAlpha = 0;
    std::optional<std::string> _hexAlpha;
};

template <class F>
void RichTextAlphaUpdater::ForEachColorTag(std::string_view text, F&& found) {
    constexpr std::string_view kOpen = "<color=#";
    constexpr std::size_t kDigits = 8;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto hex = [&](char c) {
        c = lower(c);
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    };
    std::size_t i = 0;
    while (i + kOpen.size() + kDigits + 1 <= text.size()) {
        bool match = true;
        for (std::size_t k = 0; k < kOpen.size() && match; ++k) match = lower(text[i + k]) == kOpen[k];
        const std::size_t digits = i + kOpen.size();
        for (std::size_t k = 0; k < kDigits && match; ++k) match = hex(text[digits + k]);
        if (match && text[digits + kDigits] == '>') {
            found(digits);
            i = digits + kDigits + 1;
        } else {
            ++i;
        }
    }
}
