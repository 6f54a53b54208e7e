/*
 * Keeps the list of loaded scenes and the active one, all held in the shared world state. Creating
 * a scene non-additively first unloads the others except the survivors scene, and unloading either
 * destroys a scene at once or defers that while the world is busy.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine {

using detail::State;
using detail::WorldAccess;

Scene::~Scene() = default;

std::vector<SceneObject*> Scene::GetRootObjects() const {
    // Objects whose destruction was requested can still be in the list, so they are filtered out.
    std::vector<SceneObject*> roots;
    for (const auto& o : objects)
        if (!o->IsDestroyed() && !o->GetNode().GetParent()) roots.push_back(o.get());
    return roots;
}

Scene* Scenes::GetActive() {
    return State().active;
}

void Scenes::SetActive(Scene* scene) {
    auto& loaded = State().loaded;
    // Null or a scene that is not loaded leaves the active scene unchanged.
    if (scene && std::find(loaded.begin(), loaded.end(), scene) != loaded.end()) State().active = scene;
}

const std::vector<Scene*>& Scenes::Loaded() {
    return State().loaded;
}

Scene* Scenes::Create(std::string name, bool additive) {
    detail::WorldState& s = State();
    if (!additive) {
        // A copy, because Unload erases from the loaded list while this loop runs.
        const std::vector<Scene*> old = s.loaded;
        for (Scene* scene : old)
            if (scene != s.survivors) Unload(scene);
    }
    Scene& made = WorldAccess::CreateScene(std::move(name));
    if (!additive || !s.active) s.active = &made;
    return &made;
}

void Scenes::Unload(Scene* scene) {
    detail::WorldState& s = State();
    auto it = std::find(s.loaded.begin(), s.loaded.end(), scene);
    // The pointer is only compared up to here, so null or an already unloaded scene is a harmless
    // no-op.
    if (it == s.loaded.end()) return;
    s.loaded.erase(it);
    scene->loaded = false;
    if (s.survivors == scene) s.survivors = nullptr;
    if (s.active == scene) {
        s.active = nullptr;
        // The first remaining scene other than survivors takes over; if there is none, active
        // stays null.
        for (Scene* other : s.loaded)
            if (other != s.survivors) {
                s.active = other;
                break;
            }
    }
    if (s.busy > 0) {
        // Someone on the stack may belong to this scene: free it when the frame ends.
        for (const auto& o : scene->objects) WorldAccess::RequestDestroy(*o);
        s.closing.push_back(scene);
    } else {
        WorldAccess::DestroySceneNow(*scene);
    }
}

Scene* Scenes::Find(std::string_view name) {
    for (Scene* scene : State().loaded)
        if (scene->GetName() == name) return scene;
    return nullptr;
}

Scene* Scenes::GetSurvivors() {
    return State().survivors;
}

}  // namespace engine
