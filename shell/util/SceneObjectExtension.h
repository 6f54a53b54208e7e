#pragma once
// Helpers on scene objects and nodes. The framework hides UI by collapsing its scale to zero while
// keeping it active, so its components keep running; showing it again restores scale one (not the
// authored scale) and activates an object that was deactivated by other means.
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"

namespace Orn {

class SceneObjectExtension {
public:
    // Local position zero, local rotation identity, local scale one.
    static void NormalizeLocal(engine::Node& node);
    // World position zero, world rotation identity, local scale one.
    static void Normalize(engine::Node& node);

    static void SetVisible(engine::SceneObject& object, bool visible) {
        SetVisible(object.GetNode(), visible);
    }
    static void SetVisible(engine::Node& node, bool visible);
    static bool IsVisible(const engine::SceneObject& object) { return IsVisible(object.GetNode()); }
    // True unless the local scale is (approximately) zero.
    static bool IsVisible(const engine::Node& node);

    // The object's layer; with isAllchild the whole subtree's, inactive children included.
    static void SetLayer(engine::SceneObject& object, int layer, bool isAllchild);

    template <class T>
    static T* GetAddComponent(engine::SceneObject& object) {
        if (T* existing = object.GetComponent<T>()) return existing;
        return object.AddComponent<T>();
    }
};

}  // namespace Orn
