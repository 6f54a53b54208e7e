#pragma once
// Names that become paths below a folder: bundle names and entries, resource names, manifest file
// names. They come from indexes, manifests, content folders and callers, so every one is checked by
// the same rules before it is joined to a folder.
#include <string_view>

namespace engine {

enum class PathRules {
    // Names the engine and its tools make (bundles, entries, resources): no backslash at all, and
    // no empty, "." or ".." part.
    Strict,
    // Names written by other tools (resource manifests): "/" and "\" both separate parts, and only
    // what could leave the folder is refused.
    Lenient,
};

// Why `name` is refused, or empty when it is fine. Both rule sets refuse empty names, NUL
// characters, absolute paths (a leading "/" or "\", a drive letter) and ".." parts.
std::string_view RelativePathProblem(std::string_view name, PathRules rules = PathRules::Strict);

// Throws std::invalid_argument "<what> \"<name>\": <problem>" for a name the strict rules refuse.
void CheckRelativePath(std::string_view name, std::string_view what);

}  // namespace engine
