/*
 * Keeps the shared configuration assets in one process-wide map and reads their JSON text from the
 * current device's resources. Load asks Cached first, then ReadText, and reaches Store only after
 * parsing, so a missing or bad document leaves no entry behind.
 */
#include "engine/app/ConfigAssets.h"

#include <map>
#include <system_error>
#include <utility>

#include "engine/app/AtomicFile.h"
#include "engine/app/Device.h"
#include "engine/app/Resources.h"
#include "engine/core/WholeFile.h"

namespace engine {

namespace {

using Key = std::pair<std::string, std::type_index>;

std::map<Key, std::shared_ptr<void>>& Cache() {
    // The type is part of the key, so an entry is found only under the type it was stored with;
    // the cast from void in Load relies on this.
    static std::map<Key, std::shared_ptr<void>> cache;
    return cache;
}

}  // namespace

void ConfigAssets::ClearCache() {
    Cache().clear();
}

std::shared_ptr<void> ConfigAssets::Cached(std::string_view name, std::type_index type) {
    const auto it = Cache().find(Key{std::string(name), type});
    return it == Cache().end() ? nullptr : it->second;
}

void ConfigAssets::Store(std::string_view name, std::type_index type, std::shared_ptr<void> asset) {
    Cache().insert_or_assign(Key{std::string(name), type}, std::move(asset));
}

std::optional<std::string> ConfigAssets::ReadText(std::string_view name, std::filesystem::path& file) {
    Resources::CheckName(name);
    file = Device::Current().GetResourcesPath() / (std::string(name) + ".json");
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        return ReadWholeFile(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("bad configuration asset " + file.string() + ": " + e.what());
    }
}

}  // namespace engine
