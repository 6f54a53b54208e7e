#pragma once
// Base of everything that lives in a scene (scene objects and components) and of loaded assets, and
// the weak handle that code keeps instead of a raw pointer once the current call is over.
//
// Every object owns one slot of a process-wide slot table for as long as it lives: the slot holds a
// generation that changes when the object goes, and a flag for "destruction requested". A handle is
// the object's address, its slot index and the generation it saw, so it costs no heap block and no
// reference count, copies as three words, and answers "still there?" with one load. Slots are never
// moved or freed, so a stale handle always has a slot to read.
//
// Scene objects and components are main-thread only. Creating and destroying objects is also safe
// on the bundle loader's threads (assets are decoded there); resolving a handle is safe on any
// thread that may see the object at all.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Assert.h"

namespace engine {

class Object;

namespace detail {

struct ObjectSlot {
    // Low 32 bits: the generation of the object using the slot (never 0 once handed out).
    // Bit 32: destruction requested. A handle is valid exactly when this equals its generation.
    std::atomic<std::uint64_t> state{0};
    std::uint32_t nextFree = 0;  // while free; guarded by the table's lock
};

class ObjectSlots {
public:
    static constexpr std::uint32_t kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    static constexpr std::uint32_t kMaxPages = 1u << 13;  // 32 Mi objects alive at once
    static constexpr std::uint64_t kDestroyRequested = std::uint64_t{1} << 32;

    struct Taken {
        std::uint32_t index;
        std::uint32_t generation;
        ObjectSlot* slot;
    };
    // Thread-safe. Throws std::length_error when every slot is in use.
    static Taken Take();
    // Thread-safe. Bumps the generation, so that every handle of the slot's object turns stale.
    static void Give(std::uint32_t index, ObjectSlot& slot);

    // `index` must come from Take (index 0, the "none" index, is never handed out).
    static ObjectSlot& At(std::uint32_t index) noexcept {
        ORN_ASSERT((index >> kPageBits) < kMaxPages &&
                       pages[index >> kPageBits].load(std::memory_order_acquire) != nullptr,
                   "an object index the slot table never handed out (a forged or corrupted handle)");
        return pages[index >> kPageBits].load(std::memory_order_acquire)[index & (kPageSize - 1)];
    }
    // The object exists and no destruction has been requested.
    static bool Valid(std::uint32_t index, std::uint32_t generation) noexcept {
        return index != 0 && At(index).state.load(std::memory_order_relaxed) == generation;
    }
    // The object's memory is still there (destruction may have been requested).
    static bool Exists(std::uint32_t index, std::uint32_t generation) noexcept {
        return index != 0 &&
               static_cast<std::uint32_t>(At(index).state.load(std::memory_order_relaxed)) == generation;
    }
    // Slots handed out and not yet given back; for leak checks in tests.
    static std::size_t InUse();

    // The name an object had when its destruction was requested, kept beside its slot so that a
    // message about a stale handle can name what it referred to. Kept up to kLastNameBytes bytes
    // (cut at a character boundary). LastName answers empty once the slot serves a newer object
    // whose destruction was requested too, or when none was kept. Thread-safe.
    static constexpr std::size_t kLastNameBytes = 43;
    static void KeepLastName(std::uint32_t index, std::uint32_t generation, std::string_view name);
    static std::string LastName(std::uint32_t index, std::uint32_t generation);

private:
    static std::atomic<ObjectSlot*> pages[kMaxPages];
};

struct WorldAccess;
}  // namespace detail

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // A component's name is its scene object's name; renaming a component renames the object.
    virtual const std::string& GetName() const { return name; }
    virtual void SetName(std::string value) { name = std::move(value); }

    // True from the moment destruction is requested (even if deferred to the end of the frame).
    bool IsDestroyed() const {
        return (slot->state.load(std::memory_order_relaxed) & detail::ObjectSlots::kDestroyRequested) != 0;
    }

protected:
    explicit Object(std::string name = {});
    // For objects outside the scene graph (loaded assets): from now on they count as destroyed for
    // every handle, while their owner frees them when it lets go. Scene objects and components use
    // SceneObject::Destroy instead, which also runs their lifecycle.
    void MarkDestroyed();

private:
    template <class T>
    friend class Handle;
    friend struct detail::WorldAccess;

    std::string name;
    detail::ObjectSlot* slot;
    std::uint32_t slotIndex;
    std::uint32_t generation;
};

// A weak reference to an Object. Made from a pointer or a reference (or none by default); true
// while the object exists and no destruction has been requested. A stale handle never dangles:
// Get() answers nullptr and dereferencing throws std::runtime_error instead of touching freed
// memory. Trivially copyable; a handle of a derived type converts to one of its base.
template <class T>
class Handle {
public:
    // The base check sits in the members rather than the class body, so that a class can keep a
    // Handle<T> field while T is only forward-declared.
    Handle() = default;
    Handle(T* object) {  // NOLINT: implicit, so that a pointer passes where a handle is kept
        static_assert(std::is_base_of_v<Object, std::remove_const_t<T>>, "Handle<T> needs an engine Object");
        if (object) Bind(*object);
    }
    Handle(T& object) {  // NOLINT: implicit, as for pointers
        static_assert(std::is_base_of_v<Object, std::remove_const_t<T>>, "Handle<T> needs an engine Object");
        Bind(object);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : ptr(other.ptr), index(other.index), generation(other.generation) {}

    explicit operator bool() const { return detail::ObjectSlots::Valid(index, generation); }
    T* Get() const { return *this ? ptr : nullptr; }
    T* operator->() const { return &**this; }
    T& operator*() const {
        if (!*this) throw std::runtime_error("Handle refers to an object that no longer exists");
        return *ptr;
    }

    // Handles compare by what they resolve to: two stale handles equal each other and none.
    template <class U>
    bool operator==(const Handle<U>& other) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(other.Get());
    }
    bool operator==(std::nullptr_t) const { return !*this; }
    // The name the object had when its destruction was requested (see ObjectSlots::LastName); empty
    // for a handle of nothing or while no name was kept.
    std::string LastName() const { return detail::ObjectSlots::LastName(index, generation); }

private:
    template <class U>
    friend class Handle;

    void Bind(T& object) {
        const Object& base = object;
        ptr = &object;
        index = base.slotIndex;
        generation = base.generation;
    }

    T* ptr = nullptr;
    std::uint32_t index = 0;  // 0: none
    std::uint32_t generation = 0;
};

}  // namespace engine
