#pragma once
// Names that become paths: bundle names, asset names, ZIP entries and content files. They come
// from bundle indexes, manifests and content folders, so they are checked before use.
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Why `name` is refused as a relative path, or empty when it is fine. Refused: empty names, NUL
// characters, absolute paths (leading "/" or "\", a drive letter), ".." and "." parts and empty
// parts ("a//b", a trailing "/"). "\" counts as a separator.
std::string_view BundlePathProblem(std::string_view name);

// Throws std::invalid_argument "<what> \"<name>\": <problem>" when the name is refused.
void CheckBundlePath(std::string_view name, std::string_view what);

}  // namespace engine
