#pragma once
// The children of a routine, in order of attachment. The first two live inside the routine: a
// routine waiting on one thing holds the child that resumed it and, for a moment during its step,
// the next one it awaits, so the common step reads its children without leaving the routine's own
// cache lines. Longer lists (combinators) move to the heap and keep their buffer for the object's
// next incarnations. Not copyable or movable: the inline buffer is addressed by the list itself.
#include <cstdint>
#include <cstring>
#include <span>

namespace Orn::Tasks {
class RoutineBase;
}

namespace Orn::Tasks::Internal {

class ChildList {
public:
    using Item = RoutineBase*;
    static constexpr std::uint32_t kInline = 2;

    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList() {
        if (Spilled()) delete[] heap.block;
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Item* data() { return items; }
    const Item* data() const { return items; }
    Item* begin() { return items; }
    Item* end() { return items + count; }
    const Item* begin() const { return items; }
    const Item* end() const { return items + count; }
    Item& operator[](std::size_t i) { return items[i]; }
    Item operator[](std::size_t i) const { return items[i]; }
    operator std::span<const Item>() const { return {items, count}; }

    void push_back(Item item) {
        if (count == capacity) [[unlikely]]
            Grow();
        items[count++] = item;
    }
    // Keeps the first `n` entries.
    void Truncate(std::size_t n) {
        count = static_cast<std::uint32_t>(n);
        if (count == 0 && Spilled()) Rewind();
    }
    void clear() { Truncate(0); }
    // Removes the entry at `index`, keeping the order of the rest. A long list shifts whichever side
    // of the entry is shorter: combinators move a caller's children away one by one from near the
    // front, which then costs nothing per child.
    void EraseAt(std::size_t index) {
        if (Spilled() && index < count / 2) {
            std::memmove(items + 1, items, index * sizeof(Item));
            ++items;
            --count;
            --capacity;
            return;
        }
        std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(Item));
        --count;
    }
    // The index of `item`, or size() when it is not listed. Looks from both ends at once: an entry
    // is most often one just added or one of the first.
    std::size_t Find(Item item) const {
        std::size_t front = 0;
        std::size_t back = count;
        while (front < back) {
            if (items[front] == item) return front;
            if (items[--back] == item) return back;
            ++front;
        }
        return count;
    }

    // Empties the list, then calls `each` on every former entry in order. What `each` does cannot
    // reach the entries being walked (they are no longer listed), and entries it adds stay. A grown
    // buffer is kept for later use if the list is empty again afterwards.
    template <class F>
    void DrainEach(F&& each) {
        if (!Spilled()) {
            Item taken[kInline];
            const std::uint32_t n = count;
            std::memcpy(taken, inlineItems, n * sizeof(Item));
            count = 0;
            for (std::uint32_t i = 0; i < n; ++i) each(taken[i]);
            return;
        }
        const Heap taken = heap;
        Item* const first = items;
        const std::uint32_t n = count;
        items = inlineItems;
        count = 0;
        capacity = kInline;
        struct Restore {
            ChildList& list;
            Heap buffer;
            ~Restore() {
                if (!list.Spilled() && list.count == 0) {
                    list.heap = buffer;
                    list.Rewind();
                } else {
                    delete[] buffer.block;
                }
            }
        } restore{*this, taken};
        for (std::uint32_t i = 0; i < n; ++i) each(first[i]);
    }

private:
    struct Heap {
        Item* block;
        std::size_t capacity;
    };

    bool Spilled() const { return items != inlineItems; }
    // The whole heap block again, from its start.
    void Rewind() {
        items = heap.block;
        capacity = static_cast<std::uint32_t>(heap.capacity);
    }
    [[gnu::noinline]] void Grow() {
        if (Spilled() && static_cast<std::size_t>(items - heap.block) >= count) {
            // Mostly taken from the front: slide back instead of growing.
            std::memmove(heap.block, items, count * sizeof(Item));
            Rewind();
            return;
        }
        const std::uint32_t grown = count * 2 > kInline ? count * 2 : kInline * 2;
        Item* moved = new Item[grown];
        std::memcpy(moved, items, count * sizeof(Item));
        if (Spilled()) delete[] heap.block;
        heap = {moved, grown};
        Rewind();
    }

    Item* items = inlineItems;
    std::uint32_t count = 0;
    // Room from `items` on.
    std::uint32_t capacity = kInline;
    // The first entries while the list is short; the heap block once it has grown.
    union {
        Item inlineItems[kInline];
        Heap heap;
    };
};

}  // namespace Orn::Tasks::Internal
