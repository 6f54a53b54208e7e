#pragma once
// Base of everything that lives in a scene (scene objects and components), and the weak handle
// that code keeps instead of a raw pointer once the current call is over.
// Main thread only.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

namespace detail {
// Shared between an object and its handles; outlives the object so that a handle can still ask.
struct ObjectLife {
    bool alive = true;              // false once the object's memory is gone
    bool destroyRequested = false;  // set by Destroy (deferred) and during immediate destruction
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
    bool IsDestroyed() const { return life->destroyRequested; }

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
    std::shared_ptr<detail::ObjectLife> life;
};

// A weak reference to an Object. Made from a pointer (or none by default); true while the object
// exists and no destruction has been requested. A stale handle never dangles: Get() answers nullptr
// and dereferencing throws std::runtime_error instead of touching freed memory.
template <class T>
class Handle {
    static_assert(std::is_base_of_v<Object, std::remove_const_t<T>>, "Handle<T> needs an engine Object");

public:
    Handle() = default;
    Handle(T* object) : ptr(object) {  // NOLINT: implicit, so that a pointer passes where a handle is kept
        if (object) life = static_cast<const Object*>(object)->life;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : ptr(other.ptr), life(other.life) {}

    explicit operator bool() const { return life && life->alive && !life->destroyRequested; }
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

private:
    template <class U>
    friend class Handle;
    T* ptr = nullptr;
    std::shared_ptr<const detail::ObjectLife> life;
};

}  // namespace engine
