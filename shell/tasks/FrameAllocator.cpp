#include "shell/tasks/FrameAllocator.h"

#include <new>
#include <vector>

namespace Orn::Tasks::Internal {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// The block being carved. Blocks are never given back: frames of them sit on the free lists.
struct Carving {
    char* cursor = nullptr;
    std::size_t remaining = 0;
};
constinit Carving carving;

// Every block, so that leak checkers see them owned while frames in them are handed out.
std::vector<void*>& Blocks() {
    static auto* blocks = new std::vector<void*>();
    return *blocks;
}

}  // namespace

void* FrameAllocator::AllocateSlow(std::size_t size) {
    const std::size_t cls = ClassOf(size);
    if (!kPooled || cls >= kClasses) return ::operator new(size);
    const std::size_t bytes = (cls + 1) * kGranule;
    if (carving.remaining < bytes) {
        carving.cursor = static_cast<char*>(::operator new(kBlockSize));
        Blocks().push_back(carving.cursor);
        carving.remaining = kBlockSize;
    }
    void* frame = carving.cursor;
    carving.cursor += bytes;
    carving.remaining -= bytes;
    return frame;
}

}  // namespace Orn::Tasks::Internal
