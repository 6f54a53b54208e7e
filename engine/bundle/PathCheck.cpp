/*
 * Splits a name at both kinds of slash and returns the first problem found as fixed text, or an
 * empty view; the throwing check puts that text into its message.
 */
#include "engine/bundle/PathCheck.h"

#include <fmt/format.h>

namespace engine {

std::string_view BundlePathProblem(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.find('\0') != std::string_view::npos) return "the name contains a NUL character";
    if (name.front() == '/' || name.front() == '\\') return "the name is an absolute path";
    // Goes by the colon alone, so "1:x" is refused just like "C:x".
    if (name.size() >= 2 && name[1] == ':') return "the name is an absolute path";
    std::size_t start = 0;
    // Runs one step past the end so the last part is checked too: for "a/", i = 2 yields an empty
    // part.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        const std::string_view part = name.substr(start, i - start);
        if (part.empty()) return "the name has an empty part";
        if (part == "..") return "the name has a \"..\" part";
        if (part == ".") return "the name has a \".\" part";
        start = i + 1;
    }
    return {};
}

void CheckBundlePath(std::string_view name, std::string_view what) {
    if (const std::string_view problem = BundlePathProblem(name); !problem.empty())
        throw std::invalid_argument(fmt::format("{} \"{}\": {}", what, name, problem));
}

}  // namespace engine
