#pragma once
// Scenes: named sets of scene objects. A scene owns its objects; Scenes owns the loaded scenes.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneObject;
namespace detail {
struct WorldAccess;
}

class Scene {
public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& GetName() const { return name; }
    // False once the scene is unloading (it may still exist until the end of the frame).
    bool IsLoaded() const { return loaded; }
    // Objects without a parent, in creation order, destroyed ones skipped.
    std::vector<SceneObject*> GetRootObjects() const;
    // Every object the scene owns, destroyed-but-not-yet-freed ones included.
    std::size_t GetObjectCount() const { return objects.size(); }

private:
    friend struct detail::WorldAccess;
    friend class Scenes;
    friend class SceneObject;
    explicit Scene(std::string name) : name(std::move(name)) {}

    std::string name;
    std::vector<std::unique_ptr<SceneObject>> objects;
    bool loaded = true;
};

// The set of loaded scenes. A Scene* stays valid until that scene is unloaded (while a frame or a
// lifecycle call is running, until the end of that frame).
class Scenes {
public:
    // The scene new root objects go to; nullptr if none is loaded.
    static Scene* GetActive();
    // nullptr or a scene that is not loaded is ignored.
    static void SetActive(Scene* scene);
    // Loaded scenes in load order; the survivors' scene is among them once it exists.
    static const std::vector<Scene*>& Loaded();
    // A new, empty scene. Non-additive: every loaded scene except the survivors' scene is unloaded
    // and the new scene becomes active. Additive: the active scene stays (or the new one becomes
    // active if there was none).
    static Scene* Create(std::string name, bool additive);
    // Destroys the scene's objects (OnDisable / OnDestroy) and the scene. Outside the frame loop and
    // lifecycle calls this happens at once; inside them the scene leaves Loaded() at once, its objects
    // count as destroyed, and the rest happens at the end of the frame. Unknown scenes are ignored.
    static void Unload(Scene* scene);
    // The first loaded scene of that name, nullptr if none.
    static Scene* Find(std::string_view name);
    // The scene KeepAcrossScenes moves objects to ("KeepAcrossScenes"); nullptr until first used.
    static Scene* GetSurvivors();
};

}  // namespace engine
