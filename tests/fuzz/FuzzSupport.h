#pragma once
// Shared by the fuzz targets: views of the input and a check that stops the run loudly, so that a
// broken round trip is reported as a crash with the input saved, like any sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace OrnFuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// Registers component types that use every field kind a document can carry (numbers, strings,
// vectors, object and component references), so documents reach every field reader path.
void RegisterFuzzComponents();

}  // namespace OrnFuzz

#define ORN_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::OrnFuzz::Fail(#condition, __FILE__, __LINE__))
