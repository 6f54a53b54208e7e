#pragma once
// Components that only hold sprite atlases, so that the atlases stay loaded as long as the screen
// that carries them. Documents name the atlases ("AtlasList": [...] or "Souce");
// they are found through engine::ui::SpriteAtlases when the component is created, and a name that
// finds nothing is an error line naming the document and field.
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/SpriteAtlas.h"
#include "engine/core/Component.h"

class SpriteAtlasList : public engine::Component {
public:
    std::vector<std::shared_ptr<const engine::SpriteAtlas>> AtlasList;

    // Names to resolve on creation, with the place they were authored.
    std::vector<std::pair<std::string, std::string>> pendingNames;

protected:
    void OnCreate() override;
};

class SpriteAtlasSouce : public engine::Component {
public:
    std::shared_ptr<const engine::SpriteAtlas> Souce;

    std::string pendingName;
    std::string pendingWhere;

protected:
    void OnCreate() override;
};
