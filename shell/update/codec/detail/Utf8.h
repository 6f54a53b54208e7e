#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace Orn::detail {

// The bytes as UTF-8 text, each ill-formed sequence (maximal subpart) replaced by U+FFFD.
std::string Utf8Sanitize(std::span<const std::uint8_t> bytes);

}  // namespace Orn::detail
