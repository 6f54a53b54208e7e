/*
 * Turns the text "<atlas>:<sprite>" into a reference that shares ownership of its atlas.
 * ResolveOrBindLate splits the text and calls Find, which asks the registered resolvers and then
 * LoadBuiltIn. If none has the atlas, a late binder may take the request and finish it through a
 * callback. Resolvers, late binders and the cache of built-in atlases live in one static State.
 */
#include "engine/ui/SpriteRef.h"

#include <map>
#include <vector>

#include <fmt/format.h>

#include "engine/app/Device.h"
#include "engine/app/Resources.h"
#include "engine/bundle/AssetDecoders.h"
#include "engine/core/Log.h"

namespace engine::ui {

// Takes the sprite only if its address lies within the atlas's own sprite array, because the raw
// pointer relies on the shared atlas to keep its storage alive. Otherwise both members stay null.
// The end is exclusive: with 3 sprites, data() + 2 passes and data() + 3 does not.
SpriteRef::SpriteRef(std::shared_ptr<const SpriteAtlas> atlasIn, const Sprite* spriteIn) {
    if (!atlasIn || !spriteIn) return;
    const auto& sprites = atlasIn->GetSprites();
    if (sprites.empty() || spriteIn < sprites.data() || spriteIn >= sprites.data() + sprites.size()) return;
    atlas = std::move(atlasIn);
    sprite = spriteIn;
}

SpriteRef SpriteRef::Named(std::shared_ptr<const SpriteAtlas> atlas, std::string_view spriteName) {
    if (!atlas) return {};
    // Must come before the move below, which leaves `atlas` null. A null sprite becomes an empty
    // reference in the constructor.
    const Sprite* sprite = atlas->GetSprite(spriteName);
    return SpriteRef(std::move(atlas), sprite);
}

glm::vec2 SpriteRef::GetNativeSize() const {
    const Sprite* s = GetSprite();
    return s ? glm::vec2(static_cast<float>(s->width), static_cast<float>(s->height)) : glm::vec2(0.0f);
}

namespace {

struct State {
    std::vector<std::pair<std::uint64_t, SpriteAtlases::Resolver>> resolvers;
    std::vector<std::pair<std::uint64_t, SpriteAtlases::LateBinder>> lateBinders;
    // Resolvers and late binders draw from the same counter, so passing an id to the wrong remove
    // function removes nothing.
    std::uint64_t nextId = 1;
    std::string cacheRoot;  // the device whose built-in atlases are cached
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::shared_ptr<const SpriteAtlas>, std::less<>> builtIn;
};

State& GetState() {
    // Built on first use, so registering from another file's static initialiser works too.
    static State state;
    return state;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    const auto text = [&] {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        // fread returns 0 both at the end and on an error, so ferror tells them apart. It must be
        // asked before fclose, and the file is closed before the throw so that the handle does not
        // leak.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
        return bytes;
    }();
    return text;
}

}  // namespace

std::uint64_t SpriteAtlases::AddResolver(Resolver resolver) {
    State& s = GetState();
    const std::uint64_t id = s.nextId++;
    s.resolvers.emplace_back(id, std::move(resolver));
    return id;
}

void SpriteAtlases::RemoveResolver(std::uint64_t id) {
    auto& list = GetState().resolvers;
    std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
}

// Drops only the cache's share of each atlas; one still held by a SpriteRef lives on.
void SpriteAtlases::ClearCache() {
    GetState().builtIn.clear();
}

std::shared_ptr<const SpriteAtlas> SpriteAtlases::LoadBuiltIn(std::string_view atlasName) {
    if (!Device::IsOpen()) return nullptr;
    State& s = GetState();
    const std::string root = Device::Current().GetRoot().string();
    // Cached names are valid for one device root only, since the same name under another root may
    // be a different file.
    if (root != s.cacheRoot) {
        s.builtIn.clear();
        s.cacheRoot = root;
    }
    if (const auto it = s.builtIn.find(atlasName); it != s.builtIn.end()) return it->second;
    const std::string resourceName = std::string(atlasName) + ".atlas.json";
    Resources::CheckName(resourceName);
    const auto file = Resources::Find(resourceName);
    // A missing atlas is not cached, so the next call looks for it again.
    if (!file) return nullptr;
    const std::vector<std::uint8_t> bytes = ReadBytes(*file);
    const std::filesystem::path folder = file->parent_path();
    const std::string label = file->filename().string();
    // Entries are relative to the atlas file: for atlas "ui/Main" and entry "Main.png", the name
    // checked is "ui/Main.png". Without a slash, rfind gives npos, adding 1 wraps to 0 and the
    // prefix is empty. The lambda captures locals by reference, so it may be called only while
    // this function runs.
    AssetSource source{atlasName, "Resources", label, bytes, [&](std::string_view entry) {
                           const std::string relative =
                               std::string(atlasName.substr(0, atlasName.rfind('/') + 1)) +
                               std::string(entry);
                           Resources::CheckName(relative);
                           return ReadBytes(folder / std::filesystem::path(entry));
                       }};
    auto asset =
        std::dynamic_pointer_cast<const SpriteAtlas>(AssetDecoders::Decode(SpriteAtlas::kTypeName, source));
    // Skipped when decoding throws, so a broken atlas is read afresh on the next call.
    s.builtIn.emplace(std::string(atlasName), asset);
    return asset;
}

std::shared_ptr<const SpriteAtlas> SpriteAtlases::Find(std::string_view atlasName) {
    // A resolver may add or remove resolvers: walk a copy.
    const auto resolvers = GetState().resolvers;
    // The first atlas found wins, so a resolver can stand in for a built-in atlas of the same
    // name.
    for (const auto& [id, resolver] : resolvers)
        if (auto atlas = resolver(atlasName)) return atlas;
    return LoadBuiltIn(atlasName);
}

std::uint64_t SpriteAtlases::AddLateBinder(LateBinder binder) {
    State& s = GetState();
    const std::uint64_t id = s.nextId++;
    s.lateBinders.emplace_back(id, std::move(binder));
    return id;
}

void SpriteAtlases::RemoveLateBinder(std::uint64_t id) {
    std::erase_if(GetState().lateBinders, [id](const auto& entry) { return entry.first == id; });
}

namespace {

// "<atlas>:<sprite>" split, or false after the error line of a malformed text.
bool Split(std::string_view text, std::string_view where, std::string_view& atlasName,
           std::string_view& spriteName) {
    // Splits at the last colon, so an atlas name may contain colons: "a:b:c" gives "a:b" and "c".
    // Both results are views into `text` and must not outlive it.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        Log::Error(fmt::format("{}: \"{}\" is not a sprite; expected \"<atlas>:<sprite>\"", where, text));
        return false;
    }
    atlasName = text.substr(0, colon);
    spriteName = text.substr(colon + 1);
    return true;
}

// Used for atlases found at once and for those arriving late, so both report a missing atlas or
// sprite in the same words.
SpriteRef SpriteOf(const std::shared_ptr<const SpriteAtlas>& atlas, std::string_view atlasName,
                   std::string_view spriteName, std::string_view where) {
    if (!atlas) {
        Log::Error(fmt::format("{}: no sprite atlas \"{}\"", where, atlasName));
        return {};
    }
    SpriteRef ref = SpriteRef::Named(atlas, spriteName);
    if (!ref)
        Log::Error(fmt::format("{}: sprite atlas \"{}\" has no sprite \"{}\"", where, atlasName, spriteName));
    return ref;
}

}  // namespace

SpriteRef SpriteAtlases::Resolve(std::string_view text, std::string_view where) {
    // With no callback the late binders are not asked, and an unknown atlas goes straight to the
    // error line.
    return ResolveOrBindLate(text, where, nullptr, nullptr);
}

SpriteRef SpriteAtlases::ResolveOrBindLate(std::string_view text, std::string_view where,
                                           std::function<void(SpriteRef)> late, bool* boundLate) {
    // Cleared first, so that each early return below reports false.
    if (boundLate) *boundLate = false;
    if (text.empty()) return {};
    std::string_view atlasName, spriteName;
    if (!Split(text, where, atlasName, spriteName)) return {};
    std::shared_ptr<const SpriteAtlas> atlas;
    try {
        atlas = Find(atlasName);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("{}: sprite atlas \"{}\" cannot be loaded: {}", where, atlasName, e.what()));
        // A failed load ends here: the late binders are asked only about an atlas that was not
        // found.
        return {};
    }
    if (!atlas && late) {
        const auto binders = GetState().lateBinders;  // a binder may add or remove binders
        for (const auto& [id, binder] : binders) {
            // The names are copied into strings because the views may be gone when the atlas
            // arrives. The callback is built anew for each binder, since the call below moves it
            // away even if that binder declines; `late` is copied for the same reason.
            AtlasArrived arrived = [atlasName = std::string(atlasName), spriteName = std::string(spriteName),
                                    where = std::string(where),
                                    late](std::shared_ptr<const SpriteAtlas> got) {
                late(SpriteOf(got, atlasName, spriteName, where));
            };
            if (binder(atlasName, std::move(arrived))) {
                if (boundLate) *boundLate = true;
                return {};
            }
        }
    }
    // Reached with a found atlas, or with null when no binder took the request, which SpriteOf
    // logs.
    return SpriteOf(atlas, atlasName, spriteName, where);
}

}  // namespace engine::ui
