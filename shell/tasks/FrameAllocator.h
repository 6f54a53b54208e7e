#pragma once
// Coroutine frames of tasks come from here: one free list per 32-byte size class, carved from
// 64 KiB blocks that are kept for the life of the process, so steady-state task calls do not
// touch the heap. Frames above the largest class go to the global allocator. Main thread only.
//
// The common paths (a frame from a free list and back) are inline: every task call takes one.
#include <cstddef>
#include <cstdint>

namespace Orn::Tasks::Internal {

class FrameAllocator {
public:
    static void* Allocate(std::size_t size) {
        ++live;
        const std::size_t cls = ClassOf(size);
        if (kPooled && cls < kClasses) {
            if (FreeNode* node = heads[cls]) [[likely]] {
                heads[cls] = node->next;
                return node;
            }
        }
        return AllocateSlow(size);
    }
    static void Free(void* frame, std::size_t size) noexcept {
        --live;
        const std::size_t cls = ClassOf(size);
        if (kPooled && cls < kClasses) [[likely]] {
            auto* node = static_cast<FreeNode*>(frame);
            node->next = heads[cls];
            heads[cls] = node;
            return;
        }
        ::operator delete(frame);
    }

    // Frames handed out and not yet freed; tests use it to prove that stopped tasks release theirs.
    static std::int64_t LiveFrames() { return live; }

private:
    static constexpr std::size_t kGranule = 32;
    static constexpr std::size_t kClasses = 64;  // up to 2 KiB
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer every frame is a heap block of its own, so a use of a destroyed frame
    // is reported instead of silently landing in a recycled one.
    static constexpr bool kPooled = false;
#else
    static constexpr bool kPooled = true;
#endif

    struct FreeNode {
        FreeNode* next;
    };

    static constexpr std::size_t ClassOf(std::size_t size) {
        return (size + kGranule - 1) / kGranule - 1;
    }
    // A frame carved from the current block (or a new one), or one from the global allocator.
    static void* AllocateSlow(std::size_t size);

    // Constant-initialised and trivially destructible: frames may be freed by pooled objects
    // during static destruction.
    static inline FreeNode* heads[kClasses] = {};
    static inline std::int64_t live = 0;
};

}  // namespace Orn::Tasks::Internal
