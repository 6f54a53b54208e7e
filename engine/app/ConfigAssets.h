#pragma once
// Configuration assets: typed records stored among the built-in resources as JSON documents
// ("<name>.json"). An asset is read on first access and then shared: every later Load of the same
// name and type returns the same instance until the current device changes.
//
// A type T is loadable when the JSON mapper reads it (engine/serialize/JsonMapper.h): usually a
// record declared with ORN_JSON_RECORD, so members are filled by name with strict types, unknown
// keys are skipped and missing keys keep the defaults of a new T.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "engine/serialize/JsonMapper.h"

namespace engine {

class ConfigAssets {
public:
    // The shared instance, or nullptr when the resources have no "<name>.json". Throws
    // std::runtime_error "bad configuration asset <file>: <reason>" when the document is not JSON
    // or does not fit T (the reason names the member); nothing is cached then. Main thread only.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view name) {
        if (auto cached = Cached(name, typeid(T))) return std::static_pointer_cast<T>(cached);
        std::filesystem::path file;
        const auto text = ReadText(name, file);
        if (!text) return nullptr;
        auto asset = std::make_shared<T>();
        try {
            ReadJsonInto(*text, *asset);
        } catch (const JsonError& e) {
            throw std::runtime_error("bad configuration asset " + file.string() + ": " + e.what());
        }
        Store(name, typeid(T), asset);
        return asset;
    }

    // Makes `asset` the shared instance of its name and type (e.g. a default instance made by the
    // caller for a missing asset), replacing any earlier one.
    template <class T>
    static void Put(std::string_view name, std::shared_ptr<T> asset) {
        Store(name, typeid(T), std::move(asset));
    }

    // Forgets every shared instance; the device does this when it is opened or reset.
    static void ClearCache();

private:
    static std::shared_ptr<void> Cached(std::string_view name, std::type_index type);
    static void Store(std::string_view name, std::type_index type, std::shared_ptr<void> asset);
    // The document's text, or empty when the file does not exist; `file` receives its path.
    static std::optional<std::string> ReadText(std::string_view name, std::filesystem::path& file);
};

}  // namespace engine
