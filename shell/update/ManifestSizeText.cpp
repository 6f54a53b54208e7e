#include "shell/update/ManifestSizeText.h"

#include <fmt/format.h>

#include <cmath>

namespace Orn {

std::string ManifestSizeString(std::uint64_t size) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const bool inMiB = size > kMiB;
    const float value = static_cast<float>(size) / (inMiB ? 1048576.0f : 1024.0f);
    // A float has 24 significant bits, so value * 100 is exact in a double and the rounding below
    // sees the float's true value rather than a printf rounding of it.
    const auto cents = static_cast<std::uint64_t>(std::floor(static_cast<double>(value) * 100.0 + 0.5));
    return fmt::format("{}.{:02}{}", cents / 100, cents % 100, inMiB ? 'M' : 'K');
}

}  // namespace Orn
