/*
 * Checks names by rule and reports the first problem found as text, with an empty result meaning
 * accepted. The throwing variant wraps that text in an exception and always applies the default
 * strict rules.
 */
#include "engine/core/RelativePath.h"

#include <stdexcept>
#include <string>

namespace engine {

std::string_view RelativePathProblem(std::string_view name, PathRules rules) {
    if (name.empty()) return "the name is empty";
    if (name.front() == '/' || name.front() == '\\') return "the name is an absolute path";
    if (name.size() >= 2 && name[1] == ':') return "the name is an absolute path";
    const bool strict = rules == PathRules::Strict;
    // One pass by hand: manifests check thousands of names on every start.
    std::size_t partStart = 0;
    // Runs one step past the end so that the last part is checked too. In "a/../b", i = 4 closes
    // the part that starts at 2, which is "..".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            const char c = name[i];
            if (c == '\0') return "the name contains a NUL character";
            if (c == '\\' && strict) return "the name contains a backslash";
            if (c != '/' && c != '\\') continue;
        }
        const std::string_view part = name.substr(partStart, i - partStart);
        if (part == "..") return "the name has a \"..\" part";
        if (strict && part.empty()) return "the name has an empty part";
        if (strict && part == ".") return "the name has a \".\" part";
        // After a trailing slash this equals the size, so the final part is empty: strict refuses
        // "a/", lenient accepts it.
        partStart = i + 1;
    }
    return {};
}

void CheckRelativePath(std::string_view name, std::string_view what) {
    if (const std::string_view problem = RelativePathProblem(name); !problem.empty())
        throw std::invalid_argument(std::string(what) + " \"" + std::string(name) +
                                    "\": " + std::string(problem));
}

}  // namespace engine
