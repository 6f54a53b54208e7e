#pragma once
// Base of every framework manager: a component on the shared scene object "__Manager__", which
// survives scene changes, with one current instance per manager type.
//
// The base lives with the task runtime because the task manager is the lowest manager and the
// runtime may depend on the engine core alone.
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace Orn {

template <class T>
class BaseMgr : public engine::Component {
public:
    // The current instance, or none.
    static inline T* I = nullptr;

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

protected:
    // A destroyed manager must not stay reachable through I.
    void OnDestroy() override {
        if (I == static_cast<T*>(this)) I = nullptr;
    }
};

}  // namespace Orn
