#pragma once
// Sprite atlases of loaded resource bundles for the widgets of templates: a document names a
// sprite "UIAtlas/Common:corner", and the atlas "UIAtlas/Common" is the asset "Common" of the
// bundle "uiatlas/common" (the asset bundle manager's name rules). A template's bundle depends on
// its atlases' bundles, so they are loaded by the time its instance is created; the atlas is then
// decoded from the loaded bundle on the spot. Main thread only.
#include <memory>
#include <string_view>

#include "engine/bundle/SpriteAtlas.h"

namespace Orn {

// The atlas from a bundle that is loaded with its dependencies, or nullptr. A listed atlas that
// cannot be decoded throws std::runtime_error saying why.
std::shared_ptr<const engine::SpriteAtlas> FindLoadedBundleAtlas(std::string_view atlasName);
// Adds FindLoadedBundleAtlas to the places widgets look for atlases (engine::ui::SpriteAtlases),
// ahead of the built-in resources. Once per process; later calls do nothing.
void InstallBundleAtlasResolver();

}  // namespace Orn
