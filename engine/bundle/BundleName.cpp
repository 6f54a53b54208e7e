/*
 * Lower-cases bundle names and tells why a name is refused, where an empty view means no problem.
 * BundleNameProblem adds an ASCII-only rule to those of EntryNameProblem.
 */
#include "engine/bundle/BundleName.h"

#include "engine/core/RelativePath.h"

namespace engine {
namespace {

std::string_view ManifestTextProblem(std::string_view name) {
    for (const char c : name) {
        if (c == '|') return "the name contains \"|\", which separates the fields of the resource manifest";
        if (c == '\n' || c == '\r') return "the name contains a line break";
        // Plain char may be signed; a UTF-8 byte such as 0xC3 would then be negative and count as
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "the name contains a control character";
    }
    return {};
}

}  // namespace

std::string NormaliseBundleName(std::string_view name) {
    std::string lower(name);
    // Compares the letters directly, so no locale plays a part: 'Q' is 16 past 'A' and becomes
    // 'q'. Bytes of multi-byte UTF-8 characters are 0x80 or more and stay.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view BundleNameProblem(std::string_view name) {
    if (const std::string_view problem = EntryNameProblem(name); !problem.empty()) return problem;
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return "the name has characters outside ASCII, which bundle names cannot lower-case";
    return {};
}

std::string_view EntryNameProblem(std::string_view name) {
    // Control characters first: a NUL is one, and the path rules would name it less plainly.
    if (const std::string_view problem = ManifestTextProblem(name); !problem.empty()) return problem;
    return RelativePathProblem(name);
}

}  // namespace engine
