#pragma once
// The engine layer's classes for the hot-fix code. BindEngineClasses binds them all in one domain
// (once per domain; the shell's registrar calls it before binding its own classes, which derive
// from these). Lua names: "engine.<Class>" for the core, assets, physics and cameras,
// "engine.ui.<Class>" for widgets and input, "engine.tween.<Class>" for tweens.
//
// Engine objects cross as weak references: a scene object, component or asset that is destroyed
// while Lua holds it raises "<class> '<name>' was destroyed" at its next use, and engine.Object.Exists(o)
// asks without raising. Components come back as their own class: GetComponent(engine.ui.Button)
// is a button, and so is any component handed out as a plain component.
#include <type_traits>

#include <glm/vec3.hpp>

#include "engine/core/SceneObject.h"

namespace engine::script {

class Domain;

namespace bind {

// A ray as the camera makes it and the ray casts take it.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

// Class.Get(object) and Class.Add(object) of a component class, kept beside the generic
// object:GetComponent(Class) for code written against them: nil for a nil object.
template <class T, class Binder>
Binder& GetAndAdd(Binder& b) {
    b.Static("Get", [](SceneObject* o) -> T* { return o ? o->GetComponent<T>() : nullptr; });
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        b.Static("Add", [](SceneObject* o) -> T* { return o ? o->AddComponent<T>() : nullptr; });
    return b;
}

void BindCore(Domain& domain);
void BindAssets(Domain& domain);
void BindUI(Domain& domain);
void BindTweens(Domain& domain);
void BindPhysics(Domain& domain);
void BindRender(Domain& domain);
void BindContentWidgets(Domain& domain);  // after BindUI: nine-slice images, scroll views, toggles
void BindNavigation(Domain& domain);      // after BindPhysics (the agents)

}  // namespace bind

// Every module above. The vector and quaternion value types (BindVectors, Vectors.h) must be bound
// first: the framework's registrar binds them as its first step.
void BindEngineClasses(Domain& domain);

}  // namespace engine::script
