/*
 * Loads sprite atlases on demand for the widgets' atlas lookup. The late binder strips the folder
 * from the requested name, RequestAtlas starts the load as a task, and the arrived callback
 * receives the result when the load completes.
 */
#include "shell/ui/UIAtlasLoader.h"

#include <stdexcept>

#include "engine/ui/SpriteRef.h"
#include "shell/app/CLog.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/tasks/CTaskExtension.h"
#include "shell/tasks/CTaskMgr.h"

void UIAtlasLoader::RequestAtlas(const std::string& tag, AtlasCallback callback) {
    Orn::CLog::Error(tag);
    Orn::Tasks::CTaskExtension::Run(loadSpriteAtlas(tag, std::move(callback)));
}

// Both parameters are taken by value because the coroutine still needs them after RequestAtlas has
// returned.
Orn::Tasks::CTask<> UIAtlasLoader::loadSpriteAtlas(std::string tag, AtlasCallback callback) {
    std::shared_ptr<engine::SpriteAtlas> atlas =
        co_await Orn::AssetbundleMgr::I->LoadSpriteAtlas("UIAtlas/" + tag);
    if (callback) callback(std::move(atlas));
}

void UIAtlasLoader::OnEnable() {
    if (binder) return;
    binder = engine::ui::SpriteAtlases::AddLateBinder(
        [this](std::string_view atlasName, engine::ui::SpriteAtlases::AtlasArrived arrived) {
            if (!atlasName.starts_with(kAtlasFolder) || atlasName.size() == kAtlasFolder.size()) return false;
            // Without a task manager or bundle manager there is nobody to load it.
            if (!Orn::AssetbundleMgr::I || !Orn::CTaskMgr::I) return false;
            // The folder is cut off here and put back by loadSpriteAtlas: "UIAtlas/Icons" becomes
            // the tag "Icons" and is loaded as "UIAtlas/Icons".
            RequestAtlas(std::string(atlasName.substr(kAtlasFolder.size())),
                         [arrived = std::move(arrived)](std::shared_ptr<engine::SpriteAtlas> atlas) {
                             arrived(atlas);
                         });
            return true;
        });
}

UIAtlasLoader::~UIAtlasLoader() {
    // The binder lambda captures this, so it must not outlive the component.
    if (binder) engine::ui::SpriteAtlases::RemoveLateBinder(binder);
}

void UIAtlasLoader::OnDisable() {
    if (binder) engine::ui::SpriteAtlases::RemoveLateBinder(binder);
    // Zero lets the next OnEnable register again and keeps the destructor from removing the binder
    // twice.
    binder = 0;
}
