/*
 * Orders two version texts part by part, split at the dots, up to the first difference. Missing
 * parts count as 0, so "1.2" equals "1.2.0", and leading zeros do not matter.
 */
#include "shell/update/AppVersion.h"

namespace Orn {
namespace {

struct Part {
    std::string_view number;  // leading digits without leading zeros; empty for "0" and for none
    bool hasNumber = false;
    std::string_view rest;
};

Part ReadPart(std::string_view text) {
    Part part;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    part.hasNumber = digits > 0;
    std::string_view number = text.substr(0, digits);
    while (!number.empty() && number.front() == '0') number.remove_prefix(1);
    part.number = number;
    part.rest = text.substr(digits);
    return part;
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

int CompareParts(const Part& a, const Part& b) {
    // A part without leading digits sorts after one that has them: "1.a" is above "1.5".
    if (a.hasNumber != b.hasNumber) return a.hasNumber ? -1 : 1;
    // With leading zeros gone the longer number is the larger, so 10 beats 9, and long numbers
    // cannot overflow.
    if (a.number.size() != b.number.size()) return a.number.size() < b.number.size() ? -1 : 1;
    if (const int order = a.number.compare(b.number); order != 0) return Sign(order);
    return Sign(a.rest.compare(b.rest));
}

// The next part of `text` from `at`, or "0" once the text is used up.
std::string_view NextPart(std::string_view text, std::size_t& at) {
    if (at > text.size()) return "0";
    const std::size_t dot = text.find('.', at);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    const std::string_view part = text.substr(at, end - at);
    // After the last part this is size + 1, which marks the text as used up.
    at = end + 1;
    return part;
}

}  // namespace

int CompareAppVersions(std::string_view a, std::string_view b) {
    std::size_t atA = 0, atB = 0;
    // Starting past the end makes an empty text read as "0"; from 0 it would yield a part without
    // digits, which sorts after any number.
    if (a.empty()) atA = 1;
    if (b.empty()) atB = 1;
    while (atA <= a.size() || atB <= b.size()) {
        const int order = CompareParts(ReadPart(NextPart(a, atA)), ReadPart(NextPart(b, atB)));
        if (order != 0) return order;
    }
    return 0;
}

}  // namespace Orn
