#include "shell/ui/UIAtlasLoader.h"

#include <stdexcept>

#include "shell/app/CLog.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/tasks/CTaskExtension.h"

void UIAtlasLoader::RequestAtlas(const std::string& tag, AtlasCallback callback) {
    Orn::CLog::Error(tag);
    Orn::Tasks::CTaskExtension::Run(loadSpriteAtlas(tag, std::move(callback)));
}

Orn::Tasks::CTask<> UIAtlasLoader::loadSpriteAtlas(std::string tag, AtlasCallback callback) {
    std::shared_ptr<engine::SpriteAtlas> atlas =
        co_await Orn::AssetbundleMgr::I->LoadSpriteAtlas("UIAtlas/" + tag);
    if (callback) callback(std::move(atlas));
}
