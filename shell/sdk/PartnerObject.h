#pragma once
// The shared scene object "__SDKMgr" of the partner services, and the one way each service's
// component is created on it.
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace Orn::detail {

// "__SDKMgr", found among the loaded objects or created and kept across scene changes.
engine::SceneObject& PartnerObject();

// The common creation of a partner component: nothing when `instance` is set; otherwise the
// object's existing T, or a new one, becomes the instance. Answers whether it created the instance.
template <class T>
bool CreateInstance(engine::Handle<T>& instance) {
    if (instance) return false;
    engine::SceneObject& object = PartnerObject();
    T* component = object.GetComponent<T>();
    if (!component) component = object.AddComponent<T>();
    instance = component;
    return true;
}

}  // namespace Orn::detail
