/*
 * Holds the one engine state, created on first use, and the operations that add scenes and move
 * objects between them. A new scene is listed as loaded but not made active; that is up to the
 * caller.
 */
#include "engine/core/detail/WorldState.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine::detail {

WorldState::~WorldState() {
    loaded.clear();
    closing.clear();
    scenes.clear();
}

WorldState& State() {
    static WorldState state;
    return state;
}

Scene& WorldAccess::CreateScene(std::string name) {
    WorldState& s = State();
    std::unique_ptr<Scene> made(new Scene(std::move(name)));
    Scene& raw = *made;
    s.scenes.push_back(std::move(made));
    s.loaded.push_back(&raw);
    return raw;
}

Scene& WorldAccess::EnsureActiveScene() {
    WorldState& s = State();
    if (!s.active) s.active = &CreateScene("Default");
    return *s.active;
}

void WorldAccess::MoveTree(SceneObject& root, Scene& to) {
    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    for (SceneObject* o : tree) {
        Scene* from = o->scene;
        // Besides saving work, this keeps push_back from growing the very list that `it` points
        // into.
        if (from == &to) continue;
        auto& list = from->objects;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == o; });
        // Only ownership moves: the object keeps its address, so node links stay valid.
        to.objects.push_back(std::move(*it));
        list.erase(it);
        o->scene = &to;
    }
}

}  // namespace engine::detail
