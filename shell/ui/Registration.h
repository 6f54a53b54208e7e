#pragma once
// Registers the shell's UI components (CanvasAdaptive, UIAdaptive, UILangText, UIAtlasLoader,
// SpriteAtlasList, SpriteAtlasSouce, ImageSpriteIndex, UIOutlet, VersionCheckUI is registered by
// the update screen) with the document registry, after the engine's own UI components. Safe to
// call more than once. Fields:
//   UIAdaptive        "AdaptiveType" (0..6)
//   UILangText        "key"
//   SpriteAtlasList   "AtlasList": [atlas names]
//   SpriteAtlasSouce  "Souce", an atlas name
//   ImageSpriteIndex  see ImageSpriteIndex.h
//   UIOutlet          see UIOutlet.h
// and the pointer components of PointerRegistration.h.
namespace Orn {

void RegisterUIComponents();

}  // namespace Orn
