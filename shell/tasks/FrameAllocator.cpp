#include "shell/tasks/FrameAllocator.h"

#include <new>
#include <vector>

namespace Orn::Tasks::Internal {

namespace {

constexpr std::size_t kGranule = 32;
constexpr std::size_t kClasses = 64;  // up to 2 KiB
constexpr std::size_t kBlockSize = 64 * 1024;

struct FreeNode {
    FreeNode* next;
};

struct State {
    FreeNode* heads[kClasses] = {};
    char* cursor = nullptr;
    std::size_t remaining = 0;
    std::vector<void*> blocks;
    std::int64_t live = 0;
};

// Never destroyed: frames may still be released by pooled objects during static destruction.
State& S() {
    static State* state = new State();
    return *state;
}

std::size_t ClassOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule - 1;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every frame is a heap block of its own, so a use of a destroyed frame is
// reported instead of silently landing in a recycled one.
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

void* FrameAllocator::Allocate(std::size_t size) {
    State& s = S();
    ++s.live;
    const std::size_t cls = ClassOf(size);
    if (!kPooled || cls >= kClasses) return ::operator new(size);
    if (FreeNode* node = s.heads[cls]) {
        s.heads[cls] = node->next;
        return node;
    }
    const std::size_t bytes = (cls + 1) * kGranule;
    if (s.remaining < bytes) {
        s.cursor = static_cast<char*>(::operator new(kBlockSize));
        s.blocks.push_back(s.cursor);
        s.remaining = kBlockSize;
    }
    void* frame = s.cursor;
    s.cursor += bytes;
    s.remaining -= bytes;
    return frame;
}

void FrameAllocator::Free(void* frame, std::size_t size) noexcept {
    State& s = S();
    --s.live;
    const std::size_t cls = ClassOf(size);
    if (!kPooled || cls >= kClasses) {
        ::operator delete(frame);
        return;
    }
    auto* node = static_cast<FreeNode*>(frame);
    node->next = s.heads[cls];
    s.heads[cls] = node;
}

std::int64_t FrameAllocator::LiveFrames() {
    return S().live;
}

}  // namespace Orn::Tasks::Internal
