#include "shell/update/codec/detail/Utf8.h"

namespace Orn::detail {

std::string Utf8Sanitize(std::span<const std::uint8_t> bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Length and the range of the second byte of each well-formed sequence; the narrower second
        // ranges shut out overlong forms, surrogates and values above U+10FFFF.
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t valid = 1;
        if (length != 0) {
            while (valid < length && i + valid < bytes.size()) {
                const std::uint8_t next = bytes[i + valid];
                const bool inRange =
                    valid == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
                if (!inRange) break;
                ++valid;
            }
        }
        if (length != 0 && valid == length) {
            text.append(reinterpret_cast<const char*>(bytes.data() + i), length);
        } else {
            // One replacement per maximal subpart: the bad lead alone, or the valid prefix of a cut sequence.
            text.append(kReplacement, 3);
        }
        i += valid;
    }
    return text;
}

}  // namespace Orn::detail
