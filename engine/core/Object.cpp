#include "engine/core/Object.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "engine/core/detail/WorldState.h"

namespace engine {

namespace detail {

namespace {

// Held for a handful of instructions, and almost never contended (only the bundle loader's threads
// make objects besides the main thread), so a spin lock beats a mutex's two library calls.
class SpinLock {
public:
    void lock() {
        while (locked.exchange(true, std::memory_order_acquire))
            while (locked.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked{false};
};

// Constant-initialised, so objects made during static initialisation or destroyed during static
// destruction (in any order) still find the table.
constinit SpinLock slotLock;
constinit std::uint32_t freeHead = 0;    // 0: no free slot
constinit std::uint32_t nextUnused = 1;  // slot 0 stands for "none" and is never handed out
constinit std::size_t inUse = 0;

}  // namespace

constinit std::atomic<ObjectSlot*> ObjectSlots::pages[kMaxPages]{};

ObjectSlots::Taken ObjectSlots::Take() {
    std::lock_guard lock(slotLock);
    std::uint32_t index = freeHead;
    if (index != 0) {
        freeHead = At(index).nextFree;
    } else {
        if (nextUnused == kMaxPages * kPageSize)
            throw std::length_error("too many engine objects alive at once");
        index = nextUnused++;
        auto& page = pages[index >> kPageBits];
        // Pages live as long as the process: stale handles may read their slots at any time.
        if (page.load(std::memory_order_relaxed) == nullptr)
            page.store(new ObjectSlot[kPageSize], std::memory_order_release);
    }
    ObjectSlot& slot = At(index);
    auto generation = static_cast<std::uint32_t>(slot.state.load(std::memory_order_relaxed));
    if (generation == 0) generation = 1;
    slot.state.store(generation, std::memory_order_relaxed);
    ++inUse;
    return {index, generation, &slot};
}

void ObjectSlots::Give(std::uint32_t index, ObjectSlot& slot) {
    ORN_ASSERT(index != 0 && &At(index) == &slot, "a slot given back under another object's index");
    const auto next = static_cast<std::uint32_t>(slot.state.load(std::memory_order_relaxed)) + 1;
    slot.state.store(next, std::memory_order_relaxed);
    std::lock_guard lock(slotLock);
    --inUse;
    // A slot whose generation would wrap is retired: reusing it could make an ancient handle
    // valid again.
    if (next == 0) return;
    slot.nextFree = freeHead;
    freeHead = index;
}

namespace {

// One per slot, on pages made when a name is first kept there: a fixed buffer, so keeping a name
// never allocates and a page costs 48 bytes a slot.
struct LastNameRecord {
    std::uint32_t generation = 0;
    std::uint8_t length = 0;
    char text[ObjectSlots::kLastNameBytes];
};
static_assert(sizeof(LastNameRecord) == 48);

constinit SpinLock nameLock;
constinit LastNameRecord* namePages[ObjectSlots::kMaxPages]{};

}  // namespace

void ObjectSlots::KeepLastName(std::uint32_t index, std::uint32_t generation, std::string_view name) {
    if (index == 0) return;
    std::size_t n = std::min(name.size(), kLastNameBytes);
    // Never split a UTF-8 sequence: back up to the start of the character that was cut.
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0u) == 0x80u) --n;
    std::lock_guard lock(nameLock);
    LastNameRecord*& page = namePages[index >> kPageBits];
    if (!page) page = new LastNameRecord[kPageSize];  // lives as long as the slot pages do
    LastNameRecord& record = page[index & (kPageSize - 1)];
    record.generation = generation;
    record.length = static_cast<std::uint8_t>(n);
    std::copy_n(name.data(), n, record.text);
}

std::string ObjectSlots::LastName(std::uint32_t index, std::uint32_t generation) {
    if (index == 0) return {};
    std::lock_guard lock(nameLock);
    const LastNameRecord* page = namePages[index >> kPageBits];
    if (!page) return {};
    const LastNameRecord& record = page[index & (kPageSize - 1)];
    if (record.generation != generation) return {};
    return std::string(record.text, record.length);
}

std::size_t ObjectSlots::InUse() {
    std::lock_guard lock(slotLock);
    return inUse;
}

}  // namespace detail

Object::Object(std::string name) : name(std::move(name)) {
    const auto taken = detail::ObjectSlots::Take();
    slot = taken.slot;
    slotIndex = taken.index;
    generation = taken.generation;
}

Object::~Object() {
    detail::ObjectSlots::Give(slotIndex, *slot);
}

void Object::MarkDestroyed() {
    detail::WorldAccess::MarkDestroyRequested(*this);
}

}  // namespace engine
