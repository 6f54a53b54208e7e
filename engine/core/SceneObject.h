#pragma once
// A named object of a scene: it owns its components and its node (the place in the hierarchy).
// Its scene owns it. Main thread only; keep a Handle<SceneObject> beyond the current call.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;

class SceneObject : public Object {
public:
    ~SceneObject() override;

    // A new active object at the parent's origin, in the parent's scene, or in the active scene
    // when there is no parent (a scene named "Default" is made first if none is loaded).
    // The returned object is owned by its scene.
    static SceneObject* Create(std::string name, Node* parent = nullptr);
    // The first object of that name, in load order of the scenes and creation order within each,
    // inactive ones included, destroyed ones skipped; nullptr if none.
    static SceneObject* Find(std::string_view name);
    // Requests destruction of a scene object (with its children and components) or of a single
    // component. At once the object counts as destroyed (handles turn false, finds skip it);
    // OnDisable / OnDestroy run and memory is freed at the end of the current (or next) frame.
    // nullptr or an already destroyed object is ignored.
    static void Destroy(Object* object);
    // Destroys now, delivering OnDisable / OnDestroy first. Never use it on the object whose
    // lifecycle call is running (use Destroy there): that object's memory is gone on return.
    static void DestroyImmediate(Object* object);
    // Moves the root of this object's tree into the survivors' scene, which a non-additive scene
    // change leaves alone. nullptr or a destroyed object is ignored.
    static void KeepAcrossScenes(SceneObject* object);

    Node& GetNode() const { return *node; }
    Scene* GetScene() const { return scene; }

    bool IsActiveSelf() const { return activeSelf; }
    // Active itself and every ancestor active.
    bool IsActiveInHierarchy() const;
    // Delivers OnCreate / OnEnable / OnDisable to the subtree whose hierarchy state changes.
    void SetActive(bool value);

    int GetLayer() const { return layer; }
    // 0..31; anything else throws std::out_of_range.
    void SetLayer(int value);

    // Constructs T (a Component) with the arguments and attaches it; OnCreate and OnEnable follow
    // at once if this object is active in the hierarchy. The object owns the result.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        auto made = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = made.get();
        static_cast<Component*>(raw)->passes = PassesOf<T>();
        Attach(std::move(made));
        return raw;
    }

    // First component of type T (or derived), in order of addition; destroyed ones are skipped.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        return found;
    }
    // This object first, then its descendants depth first; objects inactive in the hierarchy are
    // skipped unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !IsActiveInHierarchy()) return nullptr;
        return FindInTree<T>(includeInactive);
    }

    std::size_t GetComponentCount() const { return components.size(); }
    // The component at `index` in order of addition (destroyed ones included until freed: check
    // IsDestroyed), or nullptr when out of range. For walks that must not allocate.
    Component* GetComponentAt(std::size_t index) const {
        return index < components.size() ? components[index].get() : nullptr;
    }

private:
    friend struct detail::WorldAccess;
    friend class Node;

    SceneObject(std::string name, Scene* scene);
    void Attach(std::unique_ptr<Component> component);
    // The passes whose call T may override: a call is left out only when T is known to keep the
    // base's empty one. An override that cannot be named from here (protected or private in T)
    // fails the requirement and counts as one.
    template <class T>
    static constexpr std::uint8_t PassesOf() {
        std::uint8_t mask = 0;
        if constexpr (requires { &T::OnPhysicsStep; }) {
            if (!std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>) mask |= 1;
        } else {
            mask |= 1;
        }
        if constexpr (requires { &T::OnFrame; }) {
            if (!std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>) mask |= 2;
        } else {
            mask |= 2;
        }
        if constexpr (requires { &T::OnAfterFrame; }) {
            if (!std::is_same_v<decltype(&T::OnAfterFrame), void (Component::*)()>) mask |= 4;
        } else {
            mask |= 4;
        }
        return mask;
    }

    template <class T>
    T* FindInTree(bool includeInactive) const {
        if (auto* t = GetComponent<T>()) return t;
        for (std::size_t i = 0; i < node->GetChildCount(); ++i) {
            const SceneObject& child = node->GetChild(i)->GetSceneObject();
            if (!includeInactive && !child.IsActiveSelf()) continue;
            if (auto* t = child.FindInTree<T>(includeInactive)) return t;
        }
        return nullptr;
    }

    std::unique_ptr<Node> node;
    std::vector<std::unique_ptr<Component>> components;
    Scene* scene;
    int layer = 0;
    bool activeSelf = true;
    std::uint64_t teardownId = 0;  // non-zero while an immediate destruction of its tree runs
};

}  // namespace engine
