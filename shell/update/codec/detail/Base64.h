#pragma once
// Base64 of the standard alphabet with "=" padding and no line breaks.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Orn::detail {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Strict apart from ASCII white space, which is skipped anywhere; std::invalid_argument for any
// other character outside the alphabet, a length that is not a multiple of 4 or misplaced "=".
std::vector<std::uint8_t> Base64Decode(std::string_view text);

}  // namespace Orn::detail
