/*
 * Serves as Lua's allocator: requests up to 256 bytes go through Take and Give on free lists by
 * size class, larger ones through malloc, realloc and free. Alloc picks the path from the old and
 * new sizes alone, so the old size must fall in the class the block was taken from, or it would
 * land on the wrong list.
 */
#include "engine/script/BlockPool.h"

#include <cstdlib>
#include <cstring>

namespace engine::script {

BlockPool::~BlockPool() {
    for (void* slab : slabs) std::free(slab);
}

void* BlockPool::Take(std::size_t cls) {
    if (FreeBlock* b = lists[cls]) {
        lists[cls] = b->next;
        return b;
    }
    // Class 0 holds 16-byte blocks and class 15 holds 256-byte ones; a 17-byte request is class 1
    // and takes 32.
    const std::size_t size = (cls + 1) * kGranule;
    if (slabLeft < size) {
        void* slab = std::malloc(kSlabSize);
        if (!slab) return nullptr;
        ++systemAllocations;
        slabs.push_back(slab);
        slabCursor = static_cast<unsigned char*>(slab);
        slabLeft = kSlabSize;
    }
    void* block = slabCursor;
    slabCursor += size;
    slabLeft -= size;
    return block;
}

void BlockPool::Give(void* block, std::size_t cls) {
    auto* b = static_cast<FreeBlock*>(block);
    b->next = lists[cls];
    lists[cls] = b;
}

void* BlockPool::Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* pool = static_cast<BlockPool*>(ud);
    // Without a block, Lua passes the kind of object as osize: the old size is 0.
    const std::size_t old = ptr ? osize : 0;
    const bool oldSmall = ptr && old <= kMaxSmall;
    if (nsize == 0) {
        if (!ptr) return nullptr;
        if (oldSmall)
            pool->Give(ptr, ClassOf(old));
        else
            std::free(ptr);
        return nullptr;
    }
    if (nsize <= kMaxSmall) {
        if (oldSmall && ClassOf(old) == ClassOf(nsize)) return ptr;
        void* block = pool->Take(ClassOf(nsize));
        if (!block) return nullptr;  // Lua raises its memory error; `ptr` stays valid
        if (ptr) {
            std::memcpy(block, ptr, old < nsize ? old : nsize);
            if (oldSmall)
                pool->Give(ptr, ClassOf(old));
            else
                std::free(ptr);
        }
        return block;
    }
    // A pooled block lies inside a slab, so realloc must not see it: the contents move to a heap
    // block by copy.
    if (oldSmall) {
        void* block = std::malloc(nsize);
        if (!block) return nullptr;
        ++pool->systemAllocations;
        std::memcpy(block, ptr, old);
        pool->Give(ptr, ClassOf(old));
        return block;
    }
    // With a null ptr this acts as malloc.
    void* block = std::realloc(ptr, nsize);
    if (block) ++pool->systemAllocations;
    return block;
}

}  // namespace engine::script
