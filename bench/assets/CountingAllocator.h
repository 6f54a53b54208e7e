#pragma once
// Live bytes of every C++ allocation in the process (operator new on any thread), with a peak that
// a measurement can restart. malloc calls made by C libraries are not seen.
#include <cstdint>

namespace orn_bench {

// Restarts the peak at the current level and the allocation count at 0; returns the level.
std::int64_t StartMeasure();
std::int64_t PeakBytes();
std::int64_t Allocations();

}  // namespace orn_bench
