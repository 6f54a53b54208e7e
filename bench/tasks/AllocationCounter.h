#pragma once
// Counts every call of the global allocation functions of this program (they are replaced in
// AllocationCounter.cpp), so a benchmark can report heap allocations per operation.
#include <cstdint>

namespace bench {
std::uint64_t Allocations();
}
