#pragma once
// Coroutine frames of tasks come from here: one free list per 32-byte size class, carved from
// 64 KiB blocks that are kept for the life of the process, so steady-state task calls do not
// touch the heap. Frames above the largest class go to the global allocator. Main thread only.
#include <cstddef>
#include <cstdint>

namespace Orn::Tasks::Internal {

class FrameAllocator {
public:
    static void* Allocate(std::size_t size);
    static void Free(void* frame, std::size_t size) noexcept;

    // Frames handed out and not yet freed; tests use it to prove that stopped tasks release theirs.
    static std::int64_t LiveFrames();
};

}  // namespace Orn::Tasks::Internal
