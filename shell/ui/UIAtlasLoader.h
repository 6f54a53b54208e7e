#pragma once
// Answers a request for a sprite atlas by tag from the resource bundles ("UIAtlas/<tag>"). It
// subscribes to nothing itself; whoever binds atlases late calls RequestAtlas. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/bundle/SpriteAtlas.h"
#include "engine/core/Component.h"
#include "shell/tasks/CTask.h"

class UIAtlasLoader : public engine::Component {
public:
    using AtlasCallback = std::function<void(std::shared_ptr<engine::SpriteAtlas>)>;
    // Writes the tag as an error line, then starts loadSpriteAtlas as a root task.
    void RequestAtlas(const std::string& tag, AtlasCallback callback);
    // Loads the atlas through the asset bundle manager and passes it (or nothing, when it is not
    // found) to the callback. An error inside the load ends the task; the callback is not called.
    Orn::Tasks::CTask<> loadSpriteAtlas(std::string tag, AtlasCallback callback);
};
