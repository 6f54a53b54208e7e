#pragma once
// Answers a request for a sprite atlas by tag from the resource bundles ("UIAtlas/<tag>"). While
// enabled it is a late binder of the widgets' atlas lookup (engine::ui::SpriteAtlases): a widget
// created with a sprite of "UIAtlas/<tag>" whose bundle is not loaded gets the sprite once
// RequestAtlas has loaded it. Put one on the UI root (or any screen) to have such atlases loaded on
// demand. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

    // The atlas names this loader answers for late: "UIAtlas/<tag>" with a non-empty tag.
    static constexpr std::string_view kAtlasFolder = "UIAtlas/";

    ~UIAtlasLoader() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::uint64_t binder = 0;
};
