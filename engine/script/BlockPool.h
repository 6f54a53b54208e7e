#pragma once
// The allocator of a domain: Lua's small blocks (up to 256 bytes: strings, tables, userdata of
// vectors and boxes, closures) come from per-size free lists carved out of 64 KiB slabs, larger
// ones from the system heap. Blocks the collector frees go back to their list, so a frame of
// hot-fix code that makes and drops temporaries (vector arithmetic, boxes of nodes and touches)
// reuses memory and takes nothing from the system heap once the lists have grown to the program's
// working set. Main thread only, like the domain. Slabs are released with the pool.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::script {

class BlockPool {
public:
    BlockPool() = default;
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The lua_Alloc of the pool (`ud` is the pool).
    static void* Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

    // Blocks taken from the system heap since the pool was made (slabs and large blocks): the
    // number a steady frame must not change.
    std::uint64_t SystemAllocations() const { return systemAllocations; }

private:
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kMaxSmall = 256;
    static constexpr std::size_t kClasses = kMaxSmall / kGranule;
    static constexpr std::size_t kSlabSize = 64 * 1024;

    struct FreeBlock {
        FreeBlock* next;
    };

    static std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
    void* Take(std::size_t cls);
    void Give(void* block, std::size_t cls);

    FreeBlock* lists[kClasses] = {};
    std::vector<void*> slabs;
    unsigned char* slabCursor = nullptr;
    std::size_t slabLeft = 0;
    std::uint64_t systemAllocations = 0;
};

}  // namespace engine::script
