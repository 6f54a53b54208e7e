#pragma once
// Free lists behind the task runtime. Objects are made on demand and never freed while the
// process runs: a pooled object may still be named by a stale (object, id) pair in a handle or a
// next-frame entry, and such a pair must stay safe to test. Clear() therefore only forgets the
// free objects (they are kept in the owner list and never handed out again). Main thread only.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/Assert.h"

namespace Orn::Tasks::Internal {

// Dense per-type keys so that a TypedPool finds a type's stack by index, not by hashing.
int NextPoolTypeKey();
// The hottest types have keys fixed at compile time, so that their stacks are found without a
// guarded static; NextPoolTypeKey() hands out the keys above these.
template <class T>
inline constexpr int kReservedPoolTypeKey = -1;
inline constexpr int kReservedPoolTypeKeys = 1;
template <class T>
int PoolTypeKey() {
    if constexpr (kReservedPoolTypeKey<T> >= 0) {
        return kReservedPoolTypeKey<T>;
    } else {
        static const int key = NextPoolTypeKey();
        return key;
    }
}

// Base of everything a TypedPool holds: the pool stamps the exact type's key at creation so that
// Release() finds the right stack without run-time type lookup, and refuses objects that no pool
// made. Kept to two words, so that a routine's hot fields share its first cache line.
class Pooled {
public:
    virtual ~Pooled() = default;

    // The exact type's key (PoolTypeKey), or -1 for an object no pool made.
    int PooledTypeKey() const { return pooledTypeKey; }

private:
    template <class I>
    friend class TypedPool;
    friend struct TaskRuntimeAccess;
    std::int16_t pooledTypeKey = -1;
    // On a free stack; giving an object back twice would hand it out to two owners later.
    bool pooledFree = false;
};

template <class T>
class Pool {
public:
    T* Get() {
        ++liveCount;
        if (pool.empty()) {
            owned.push_back(std::make_unique<T>());
            return owned.back().get();
        }
        T* obj = pool.back();
        pool.pop_back();
        return obj;
    }
    void Release(T* obj) {
        ORN_ASSERT(obj != nullptr && liveCount > 0, "an object given back to a pool that lent out none");
        --liveCount;
        pool.push_back(obj);
    }
    void Clear() { pool.clear(); }
    std::string Report() const { return fmt::format("{0}/{1}", liveCount, pool.size()); }

    std::int32_t LiveCount() const { return liveCount; }
    std::size_t FreeCount() const { return pool.size(); }

private:
    std::vector<T*> pool;
    std::vector<std::unique_ptr<T>> owned;
    std::int32_t liveCount = 0;
};

// A family of types sharing the base I (which derives from Pooled), one stack per exact type.
// Objects of one type are carved from chunks of their own, so that the routines or holders a
// program makes together lie together in memory and a walk over them streams through few cache
// lines.
template <class I>
class TypedPool {
public:
    TypedPool() = default;
    TypedPool(const TypedPool&) = delete;
    TypedPool& operator=(const TypedPool&) = delete;
    // The process-wide pools are never destroyed (stale pairs may name their objects until the end);
    // a pool of its own, as in tests, destroys what it made.
    ~TypedPool() {
        for (I* obj : made) obj->~I();
        for (const Chunk& chunk : chunks) ::operator delete(chunk.memory, std::align_val_t(chunk.alignment));
    }

    template <class T>
    [[gnu::always_inline]] T* Get() {
        static_assert(std::is_base_of_v<I, T> && std::is_base_of_v<Pooled, I>);
        const std::size_t key = static_cast<std::size_t>(PoolTypeKey<T>());
        if (key >= stackCount || pools[key].empty()) [[unlikely]]
            return Make<T>();
        ++liveCount;
        auto& stack = pools[key];
        T* obj = static_cast<T*>(stack.back());
        stack.pop_back();
        static_cast<Pooled*>(obj)->pooledFree = false;
        return obj;
    }

    // Raises std::invalid_argument for an object no pool made and std::logic_error for one that is
    // already free: either would corrupt the free stacks for every later owner.
    [[gnu::always_inline]] void Release(I* obj) {
        Pooled* pooled = obj;
        if (!pooled || pooled->pooledTypeKey < 0 || pooled->pooledFree) [[unlikely]]
            Refuse(pooled);
        pooled->pooledFree = true;
        --liveCount;
        const std::size_t key = static_cast<std::size_t>(pooled->pooledTypeKey);
        if (key < stackCount) [[likely]] {
            pools[key].push_back(obj);
        } else {
            GetPool(pooled->pooledTypeKey).push_back(obj);
        }
    }

    void Clear() {
        for (auto& stack : pools) {
            forgotten += stack.size();
            stack.clear();
        }
    }

    std::string Report() const {
        std::size_t free = 0;
        for (const auto& stack : pools) free += stack.size();
        return fmt::format("{0}/{1}", liveCount, free);
    }

    std::int32_t LiveCount() const { return liveCount; }

private:
    friend struct TaskRuntimeAccess;

    // The first object of a type, or one more when its stack is empty: kept out of line so that
    // the common path of Get stays small enough to inline.
    template <class T>
    [[gnu::noinline]] T* Make() {
        ++liveCount;
        const int key = PoolTypeKey<T>();
        GetPool(key);
        Slab& slab = slabs[static_cast<std::size_t>(key)];
        if (slab.left == 0) {
            // Small at first, so that a type made once costs little; then chunks of about 8 KiB.
            const std::size_t largest = std::max<std::size_t>(1, kChunkBytes / sizeof(T));
            const std::size_t objects =
                std::min<std::size_t>(largest, std::size_t{4} << std::min(slab.chunks, 8u));
            Reserve(chunks);
            void* memory = ::operator new(objects * sizeof(T), std::align_val_t(alignof(T)));
            chunks.push_back({memory, alignof(T)});
            slab.next = static_cast<char*>(memory);
            slab.left = static_cast<std::uint32_t>(objects);
            ++slab.chunks;
        }
        // Room first, so that recording the object cannot fail once it is made.
        Reserve(made);
        T* obj = new (slab.next) T();
        slab.next += sizeof(T);
        --slab.left;
        made.push_back(obj);
        static_cast<Pooled*>(obj)->pooledTypeKey = static_cast<std::int16_t>(key);
        return obj;
    }

    template <class V>
    static void Reserve(V& list) {
        if (list.size() == list.capacity()) list.reserve(list.capacity() * 2 + 16);
    }

    std::vector<I*>& GetPool(int key) {
        if (static_cast<std::size_t>(key) >= pools.size()) {
            pools.resize(key + 1);
            slabs.resize(key + 1);
            stackCount = pools.size();
        }
        return pools[key];
    }

    [[noreturn, gnu::noinline]] static void Refuse(const Pooled* pooled) {
        if (!pooled || pooled->pooledTypeKey < 0)
            throw std::invalid_argument("The object given back did not come from a pool");
        throw std::logic_error("A pooled object was given back twice");
    }

    static constexpr std::size_t kChunkBytes = 8 * 1024;
    struct Slab {
        char* next = nullptr;
        std::uint32_t left = 0;
        std::uint32_t chunks = 0;
    };
    struct Chunk {
        void* memory;
        std::size_t alignment;
    };

    std::vector<std::vector<I*>> pools;
    // pools.size(), kept so that the common path of Get compares without dividing.
    std::size_t stackCount = 0;
    // Where each type's next object is carved, by type key.
    std::vector<Slab> slabs;
    std::vector<Chunk> chunks;
    // Every object made, free or live.
    std::vector<I*> made;
    // Free objects dropped by Clear(): still owned, never handed out again.
    std::size_t forgotten = 0;
    std::int32_t liveCount = 0;
};

}  // namespace Orn::Tasks::Internal
