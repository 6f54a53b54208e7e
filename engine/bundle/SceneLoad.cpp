/*
 * Loads a scene from a loaded bundle in three stages that share one SceneRequest. A submitted job
 * reads and parses the entry, a callback posted to the main thread checks the outcome, and a
 * poller there builds the scene once activation is allowed. Failures travel as text in the
 * request's error, and each handled outcome ends in Complete. The lambdas hold the request by
 * shared pointer, so it outlives a caller that drops it.
 */
#include "engine/bundle/SceneLoad.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/bundle/Bundle.h"
#include "engine/bundle/detail/BundleData.h"
#include "engine/bundle/detail/Workers.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/ObjectDocument.h"

namespace engine {

Scene* SceneRequest::GetScene() const {
    if (!scene) return nullptr;
    // Only compared, never followed, until the address is known to be loaded: the scene it named
    // may be gone and the memory reused.
    const auto& loaded = Scenes::Loaded();
    if (std::find(loaded.begin(), loaded.end(), scene) == loaded.end()) return nullptr;
    // A new scene can reuse the old address, so a match alone is not enough: one recorded root
    // must still live in it. Once all of them are gone or moved elsewhere, the result is null.
    if (madeRoots.empty()) return scene;
    for (const Handle<SceneObject>& root : madeRoots)
        if (root && root->GetScene() == scene) return scene;
    return nullptr;
}

std::shared_ptr<SceneRequest> SceneLoad::LoadSceneAsync(std::string sceneName, bool additive) {
    detail::EnsureMainThreadHook();
    auto request = std::make_shared<SceneRequest>();
    request->sceneName = sceneName;
    request->additive = additive;

    std::shared_ptr<Bundle> source;
    const BundleSceneEntry* entry = nullptr;
    for (const auto& bundle : Bundle::GetAllLoadedBundles()) {
        for (const auto& s : bundle->GetIndex().scenes)
            if (s.name == sceneName) {
                // Points into the bundle's index, so it is valid only while that bundle lives;
                // source holds the bundle until the entry name is copied into the job. The first
                // bundle with a matching name wins.
                entry = &s;
                break;
            }
        if (entry) {
            source = bundle;
            break;
        }
    }
    if (!entry) {
        request->error = fmt::format("scene \"{}\" is in no loaded bundle", sceneName);
        request->Complete();
        return request;
    }
    request->bundleName = source->GetName();

    // Held weakly so a pending load does not keep the bundle alive; the job reads through data and
    // never touches the Bundle itself.
    std::weak_ptr<Bundle> weakSource = source;
    detail::SubmitLoadJob(
        request->priority, [request, weakSource, data = source->GetData(), entryName = entry->entry] {
            std::shared_ptr<const ObjectDocument> document;
            std::string error;
            try {
                const detail::Bytes bytes = data->Open()->Read(entryName);
                document = ObjectDocument::Parse(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    fmt::format("{}/{}", data->index.name, entryName));
                if (!document->IsScene())
                    error = fmt::format("{}/{}: the entry is a template document, not a scene",
                                        data->index.name, entryName);
            } catch (const std::exception& e) {
                // Kept as text, because the request is completed on the main thread and not in
                // this job.
                error = e.what();
            }
            detail::PostToMainThread(
                [request, weakSource, document = std::move(document), error = std::move(error)]() mutable {
                    const auto bundle = weakSource.lock();
                    // A read or parse error takes precedence over the unload message. This is the
                    // last look at the bundle: unloading it later, while activation is held back,
                    // does not stop the load.
                    if (error.empty() && (!bundle || bundle->IsUnloaded()))
                        error = fmt::format("bundle \"{}\" was unloaded before scene \"{}\" was read",
                                            request->bundleName, request->sceneName);
                    if (!error.empty()) {
                        request->error = std::move(error);
                        request->Complete();
                        return;
                    }
                    request->document = std::move(document);
                    request->SetProgress(0.9f);
                    // Waits, request kept alive, until activation is allowed.
                    detail::AddMainThreadPoller([request] {
                        if (!request->allowSceneActivation) return true;
                        try {
                            Scene* scene = Scenes::Create(request->sceneName, request->additive);
                            // Set before any object exists, so GetScene can already answer by
                            // address while InstantiateInto runs and madeRoots is still empty.
                            request->scene = scene;
                            try {
                                request->document->InstantiateInto(*scene);
                                for (SceneObject* root : scene->GetRootObjects())
                                    request->madeRoots.emplace_back(root);
                            } catch (...) {
                                // Cleared before the half-built scene is unloaded, so the request
                                // never names a scene being torn down. The rethrow lets the outer
                                // handler record the error.
                                request->scene = nullptr;
                                Scenes::Unload(scene);
                                throw;
                            }
                        } catch (const std::exception& e) {
                            request->error = e.what();
                        }
                        // Reached after success and failure alike; the request lets go of the
                        // parsed document even if the caller keeps the request.
                        request->document.reset();
                        request->Complete();
                        return false;
                    });
                });
        });
    return request;
}

}  // namespace engine
