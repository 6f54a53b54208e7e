#pragma once
// Sprites as UI widgets use them: one named rectangle of a sprite atlas, kept alive with its atlas.
// Documents name a sprite as the text "<atlas>:<sprite>" ("VersionCheck/VersionCheckAtlas:logo_en");
// the atlas is found through SpriteAtlases when the widget is created. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/bundle/SpriteAtlas.h"

namespace engine::ui {

class SpriteRef {
public:
    SpriteRef() = default;
    // nullptr sprite (or one not of that atlas) makes an empty reference.
    SpriteRef(std::shared_ptr<const SpriteAtlas> atlas, const Sprite* sprite);
    // The sprite of that name, or an empty reference.
    static SpriteRef Named(std::shared_ptr<const SpriteAtlas> atlas, std::string_view spriteName);

    // False when empty or when the atlas has been unloaded with its bundle.
    explicit operator bool() const { return sprite && atlas && !atlas->IsDestroyed(); }
    const Sprite* GetSprite() const { return *this ? sprite : nullptr; }
    const std::shared_ptr<const SpriteAtlas>& GetAtlas() const { return atlas; }
    // The sprite's size in pixels, (0, 0) when empty.
    glm::vec2 GetNativeSize() const;
    bool operator==(const SpriteRef& other) const { return atlas == other.atlas && sprite == other.sprite; }

private:
    std::shared_ptr<const SpriteAtlas> atlas;
    const Sprite* sprite = nullptr;
};

// Where widgets find the atlases their documents name. Resolvers are asked in the order added (an
// extension point for atlases held elsewhere, such as ones a screen loaded from its bundles before
// instantiating a template); when none knows the name, the built-in resources are tried:
// "<name>.atlas.json" next to its PNG, loaded once per device and cached.
class SpriteAtlases {
public:
    using Resolver = std::function<std::shared_ptr<const SpriteAtlas>(std::string_view atlasName)>;
    static std::uint64_t AddResolver(Resolver resolver);
    static void RemoveResolver(std::uint64_t id);

    // The atlas, or nullptr when nobody has it. A built-in atlas whose files are broken throws
    // std::runtime_error naming the file.
    static std::shared_ptr<const SpriteAtlas> Find(std::string_view atlasName);
    static std::shared_ptr<const SpriteAtlas> LoadBuiltIn(std::string_view atlasName);
    // Forgets cached built-in atlases (a different device was opened, or tests).
    static void ClearCache();

    // Late binding: an atlas that no resolver has yet may be asked of a late binder, which loads
    // it and hands it (or nullptr) to the callback in a later frame. Binders are asked in the order
    // added; the first that answers true takes the request.
    using AtlasArrived = std::function<void(std::shared_ptr<const SpriteAtlas>)>;
    using LateBinder = std::function<bool(std::string_view atlasName, AtlasArrived arrived)>;
    static std::uint64_t AddLateBinder(LateBinder binder);
    static void RemoveLateBinder(std::uint64_t id);

    // Resolves "<atlas>:<sprite>". An empty text is no sprite. A malformed text, an unknown atlas or
    // a sprite the atlas lacks writes one error line starting with `where` (document and field) and
    // gives an empty reference: a template naming a missing sprite shows nothing there.
    static SpriteRef Resolve(std::string_view text, std::string_view where);
    // Resolve, but an atlas that nobody has now goes to the late binders first: when one takes it,
    // the result is empty, `boundLate` is set and `late` gets the sprite once the atlas arrives (an
    // error line as above if it arrives without it). Without a taker it is Resolve's error line.
    static SpriteRef ResolveOrBindLate(std::string_view text, std::string_view where,
                                       std::function<void(SpriteRef)> late, bool* boundLate = nullptr);
};

}  // namespace engine::ui
