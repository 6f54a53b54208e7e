/*
 * Parses the header strictly and answers with the whole content when it cannot make sense of it,
 * so a malformed range is not an error. A range that overlaps the content is clamped to it and
 * becomes Partial. One that starts past the end becomes Unsatisfiable.
 */
#include "engine/net/ByteRange.h"

#include <optional>

namespace engine {
namespace {

std::optional<std::uint64_t> ReadNumber(std::string_view text) {
    // Any 19 digits fit into 64 bits, so the loop cannot overflow. Longer numbers count as
    // unreadable.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

ByteRangeAnswer AnswerByteRange(std::string_view header, std::uint64_t size) {
    ByteRangeAnswer whole{ByteRangeAnswer::Kind::Whole, 0, size, {}};
    header = Trim(header);
    if (!header.starts_with("bytes=")) return whole;
    const std::string_view spec = Trim(header.substr(6));
    if (spec.find(',') != std::string_view::npos) return whole;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const auto from = ReadNumber(Trim(spec.substr(0, dash)));
    const auto to = ReadNumber(Trim(spec.substr(dash + 1)));
    std::uint64_t first = 0, last = 0;
    if (from) {
        if (spec.substr(dash + 1).empty()) {
            last = size == 0 ? 0 : size - 1;
        } else if (to && *to >= *from) {
            // With size 100, "bytes=90-200" ends at 99: first is 90 and length 10.
            last = std::min(*to, size == 0 ? 0 : size - 1);
        } else {
            return whole;
        }
        first = *from;
    } else if (to && spec.substr(0, dash).empty()) {
        // A suffix: the last n bytes.
        if (*to == 0) return {ByteRangeAnswer::Kind::Unsatisfiable, 0, 0, "bytes */" + std::to_string(size)};
        // With size 100, "bytes=-30" starts at 70, and "bytes=-200" starts at 0 and covers
        // everything, still as Partial.
        first = *to >= size ? 0 : size - *to;
        last = size == 0 ? 0 : size - 1;
    } else {
        return whole;
    }
    // Empty content ends here too, as first cannot be below a size of 0.
    if (first >= size) return {ByteRangeAnswer::Kind::Unsatisfiable, 0, 0, "bytes */" + std::to_string(size)};
    return {ByteRangeAnswer::Kind::Partial, first, last - first + 1,
            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)};
}

}  // namespace engine
