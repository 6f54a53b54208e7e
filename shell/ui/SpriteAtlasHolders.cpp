/*
 * Turns the atlas names parked by the document readers into shared pointers when the component is
 * created; holding those pointers is what keeps the atlases alive.
 */
#include "shell/ui/SpriteAtlasHolders.h"

#include "engine/core/Log.h"
#include "engine/ui/SpriteRef.h"

namespace {

std::shared_ptr<const engine::SpriteAtlas> FindAtlas(const std::string& name, const std::string& where) {
    try {
        if (auto atlas = engine::ui::SpriteAtlases::Find(name)) return atlas;
        engine::Log::Error(where + ": no sprite atlas \"" + name + "\"");
    } catch (const std::exception& e) {
        engine::Log::Error(where + ": sprite atlas \"" + name + "\" cannot be loaded: " + e.what());
    }
    return nullptr;
}

}  // namespace

void SpriteAtlasList::OnCreate() {
    // A name that finds nothing still adds a null entry, so AtlasList keeps the authored order and
    // indices.
    for (const auto& [name, where] : pendingNames) AtlasList.push_back(FindAtlas(name, where));
    pendingNames.clear();
}

void SpriteAtlasSouce::OnCreate() {
    if (!pendingName.empty()) Souce = FindAtlas(pendingName, pendingWhere);
    pendingName.clear();
}
