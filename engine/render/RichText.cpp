/*
 * Translates text with b, i, color and size tags into Pango markup. RichTextToMarkup scans the
 * text once and keeps a stack of the open tag names; OpenSpan decides whether a tag is understood,
 * and whatever is not goes through AppendEscaped as visible text. Each span opened is also closed,
 * at the latest at the end, so the markup stays balanced.
 */
#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/render/UIRenderer.h"

namespace engine::render {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
    // Going byte by byte is fine for UTF-8: the escaped characters are ASCII and do not occur
    // inside a multi-byte sequence.
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

bool IsHex(std::string_view s) {
    for (const char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The span that opens for a tag, or empty when the tag is not one of ours.
std::string OpenSpan(std::string_view tag, std::string& name) {
    if (tag == "b") {
        name = "b";
        return "<span weight=\"bold\">";
    }
    if (tag == "i") {
        name = "i";
        return "<span style=\"italic\">";
    }
    if (tag.starts_with("color=")) {
        std::string_view value = tag.substr(6);
        // The minimum of two keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.starts_with("#")) return {};
        const std::string_view hex = value.substr(1);
        if ((hex.size() != 6 && hex.size() != 8) || !IsHex(hex)) return {};
        name = "color";
        std::string span = fmt::format("<span foreground=\"#{}\"", hex.substr(0, 6));
        if (hex.size() == 8) {
            // The last two digits are the alpha, scaled from 8 to 16 bits: 80 hex is 128 and
            // becomes 32896. A result of 0 is raised to 1.
            const int alpha = std::stoi(std::string(hex.substr(6)), nullptr, 16);
            span +=
                fmt::format(" foreground_alpha=\"{}\"", alpha * 65535 / 255 < 1 ? 1 : alpha * 65535 / 255);
        }
        return span + ">";
    }
    if (tag.starts_with("size=")) {
        const std::string_view value = tag.substr(5);
        // At most four digits keeps stoi and the multiplication by 1024 within int.
        if (value.empty() || value.size() > 4) return {};
        for (const char c : value)
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
        const int size = std::stoi(std::string(value));
        if (size <= 0) return {};
        name = "size";
        return fmt::format("<span size=\"{}\">", size * 1024);
    }
    return {};
}

}  // namespace

std::string RichTextToMarkup(std::string_view text) {
    std::string out;
    std::vector<std::string> open;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(i + 1, close - i - 1);
                if (tag.starts_with("/")) {
                    const std::string_view name = tag.substr(1);
                    // Closes the innermost tag alone. In "<b><i>x</b>" the closing tag does not
                    // match "i", so it is shown as text, and both spans are closed at the end.
                    if (!open.empty() && open.back() == name) {
                        out += "</span>";
                        open.pop_back();
                        i = close + 1;
                        continue;
                    }
                } else {
                    std::string name;
                    const std::string span = OpenSpan(tag, name);
                    if (!span.empty()) {
                        out += span;
                        open.push_back(std::move(name));
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        // One character is emitted even where a tag was refused, so scanning resumes right behind
        // the "<": in "<<b>x" the first "<" is shown and "<b>" still opens a span.
        AppendEscaped(out, text.substr(i, 1));
        ++i;
    }
    while (!open.empty()) {
        out += "</span>";
        open.pop_back();
    }
    return out;
}

}  // namespace engine::render
