/*
 * Replaces the global operator new and delete so that a block's usable size joins a shared live
 * total on allocation and leaves it on release. Each allocation also raises the peak if the new
 * total exceeds it. StartMeasure comes before the measured code, and its result is the baseline to
 * subtract from PeakBytes.
 */
#include "bench/assets/CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};
std::atomic<std::int64_t> allocations{0};

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhaustion.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // Free gets no requested size, so both sides count the usable size and cancel out.
    const auto usable = static_cast<std::int64_t>(malloc_usable_size(p));
    allocations.fetch_add(1, std::memory_order_relaxed);
    const std::int64_t now = liveBytes.fetch_add(usable, std::memory_order_relaxed) + usable;
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak: with now 150 and peak 100, another thread storing 180 ends
    // the loop.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Free(void* p) {
    if (!p) return;
    // The size must be read before the block is freed.
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

namespace orn_bench {

std::int64_t StartMeasure() {
    const std::int64_t now = liveBytes.load();
    // With 500 bytes live, allocating 200 more gives a peak of 700, not 200.
    peakBytes.store(now);
    allocations.store(0);
    return now;
}
std::int64_t PeakBytes() {
    return peakBytes.load();
}
std::int64_t Allocations() {
    return allocations.load();
}

}  // namespace orn_bench

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
