/*
 * Encodes and decodes percent escapes and takes URLs apart, byte by byte and without shared state.
 * Encoder and decoder recognise an escape by the same test, a % followed by two hex digits.
 * FileUrlToPath combines UrlScheme and PercentDecode to reach a local path.
 */
#include "engine/net/UrlEncoding.h"

#include <cctype>

namespace engine {

namespace {

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a character that passed IsHex. 'B' is lowered to 'b', one after 'a', which gives 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

bool IsKept(unsigned char c) {
    // isalnum follows the locale and may accept bytes from 0x80 up, which have to be encoded.
    if (std::isalnum(c) && c < 0x80) return true;
    switch (c) {
        // unreserved
        case '-':
        case '.':
        case '_':
        case '~':
        // reserved: they give the URL its structure, so encoding them would change its meaning
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string PercentEncodeUrl(std::string_view url) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // An existing escape is kept and its two digits are copied by the next rounds, so encoding
        // twice changes nothing more. A stray % is encoded: "100%" becomes "100%25".
        if (c == '%' && i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
            out += '%';
        } else if (IsKept(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoded output is not scanned again: "%2541" gives "%41", not "A". An incomplete escape
        // is copied as it stands, and so is a plus sign.
        if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string UrlScheme(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    for (std::size_t i = 1; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == ':') {
            std::string scheme(url.substr(0, i));
            for (auto& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return scheme;
        }
        // Another character before the first colon means that there is no scheme, as in "a/b:c".
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

std::optional<std::string> FileUrlToPath(std::string_view url) {
    if (UrlScheme(url) != "file") return std::nullopt;
    // Skips "file:", whose five characters the scheme test has confirmed.
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    // Cut before decoding, so that an escaped %3F stays part of the file name. Without ? or # the
    // whole rest is kept.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return PercentDecode(rest);
}

}  // namespace engine
