#pragma once
// Heap allocations of this program so far: the global allocation functions are replaced in
// Allocations.cpp and count every call.
#include <cstdint>

namespace bench {
std::uint64_t Allocations();
}
