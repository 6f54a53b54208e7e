#pragma once
// Loading a scene document from a loaded bundle into a new scene.
//
// The scene's entry is read and its document validated on a loader thread; the progress then
// stops at 0.9 until allowSceneActivation is true, and in the next Early phase after that the
// scene is made with Scenes::Create (added to the open scenes, or replacing them) and the document
// is instantiated into it. The loader keeps the request alive until it completes, so a load goes
// on when its starter lets go. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;
class SceneObject;
class ObjectDocument;

class SceneRequest : public AsyncOperation {
public:
    // May be set at any time before completion; while false the loaded scene waits at 0.9.
    bool allowSceneActivation = true;

    // The new scene once done; nullptr on failure, and once that scene has been unloaded again,
    // even when a newer scene took its place in memory. Scenes are no engine objects, so the scene
    // is recognised by weak handles on the root objects the load made: when all of them are gone
    // or have left the scene, the request no longer names it. (A scene loaded from an empty
    // document has no such object and is recognised by its address alone.)
    Scene* GetScene() const;
    // Why the load failed; empty on success.
    const std::string& GetError() const { return error; }
    const std::string& GetSceneName() const { return sceneName; }
    const std::string& GetBundleName() const { return bundleName; }

private:
    friend class SceneLoad;
    std::string sceneName;
    std::string bundleName;
    bool additive = false;
    std::shared_ptr<const ObjectDocument> document;
    Scene* scene = nullptr;
    std::vector<Handle<SceneObject>> madeRoots;
    std::string error;
};

class SceneLoad {
public:
    // Looks the scene name up in the loaded bundles (first bundle in load order that lists it).
    // A name no loaded bundle lists fails the request at once, with the error text set.
    static std::shared_ptr<SceneRequest> LoadSceneAsync(std::string sceneName, bool additive);
};

}  // namespace engine
