#pragma once
// Base of every framework manager: a component on the shared scene object "__Manager__", which
// survives scene changes, with one current instance per manager type.
//
// The base lives with the task runtime because the task manager is the lowest manager and the
// runtime may depend on the engine core alone.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace Orn {

// The current instance of a manager type: a weak handle, so it reads as none from the moment the
// component's destruction is requested, whether or not the component ever received its creation
// call (a manager added to an inactive object never does). Reads like a pointer.
template <class T>
class ManagerInstance {
public:
    ManagerInstance& operator=(T* instance) {
        handle = instance;
        return *this;
    }
    ManagerInstance& operator=(std::nullptr_t) {
        handle = {};
        return *this;
    }
    T* Get() const { return handle.Get(); }
    operator T*() const { return handle.Get(); }  // NOLINT: reads as the pointer it replaces
    T* operator->() const { return &*handle; }
    T& operator*() const { return *handle; }

private:
    engine::Handle<T> handle;
};

template <class T>
class BaseMgr : public engine::Component {
public:
    // The current instance, or none.
    static inline ManagerInstance<T> I;

    // Finds "__Manager__" among the loaded scene objects (or creates it and keeps it across scene
    // changes), takes its component of type T (or adds one) and makes it the current instance.
    static T* Create() {
        engine::SceneObject* host = engine::SceneObject::Find("__Manager__");
        if (!host) {
            host = engine::SceneObject::Create("__Manager__");
            engine::SceneObject::KeepAcrossScenes(host);
        }
        T* instance = host->GetComponent<T>();
        if (!instance) instance = host->AddComponent<T>();
        I = instance;
        return instance;
    }

    // Forgets the current instance; the component stays in place.
    virtual void Dispose() { I = nullptr; }
};

}  // namespace Orn
