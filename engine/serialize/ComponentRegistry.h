#pragma once
// The component types that template and scene documents may name: type name -> factory and field
// reader. One process-wide table; registration and look-up are thread-safe because documents are
// validated on loader threads. Register every type before loading content that uses it.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/FieldReader.h"

namespace engine {

class ComponentRegistry {
public:
    struct Entry {
        std::string typeName;
        // Attaches a new instance to the object (the object owns it).
        std::function<Component*(SceneObject&)> add;
        // A detached instance for validation and type checks; never attached to anything.
        std::function<std::unique_ptr<Component>()> make;
        // Applies the document's fields; empty when the type takes no fields.
        std::function<void(Component&, const FieldReader&)> read;
    };

    // T must be a default-constructible Component. `readFields` may be empty (no fields allowed).
    // Throws std::invalid_argument for an empty or already registered name.
    template <class T>
    static void Register(std::string typeName, std::function<void(T&, const FieldReader&)> readFields = {}) {
        static_assert(std::is_base_of_v<Component, T>, "Register needs a Component type");
        static_assert(std::is_default_constructible_v<T>,
                      "a registered component needs a default constructor");
        auto entry = std::make_shared<Entry>();
        entry->typeName = typeName;
        entry->add = [](SceneObject& object) -> Component* { return object.AddComponent<T>(); };
        entry->make = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        if (readFields)
            entry->read = [read = std::move(readFields)](Component& c, const FieldReader& r) {
                read(static_cast<T&>(c), r);
            };
        Add(std::move(entry));
    }

    // Register, unless the name is already taken: for registration functions that several start-up
    // paths (and tests) may call. The entry registered first stays.
    template <class T>
    static void RegisterOnce(std::string typeName,
                             std::function<void(T&, const FieldReader&)> readFields = {}) {
        if (!IsRegistered(typeName)) Register<T>(std::move(typeName), std::move(readFields));
    }

    // Documents parsed earlier keep the entry they resolved. False when the name was not registered.
    static bool Unregister(std::string_view typeName);
    static bool IsRegistered(std::string_view typeName);
    static std::shared_ptr<const Entry> Find(std::string_view typeName);
    static std::vector<std::string> GetTypeNames();  // sorted

    // Checks one component's fields (JSON object text) with the type's reader, without a document:
    // references are checked for form only. Throws DocumentError (document "<typeName>") for an
    // unknown type, bad JSON or fields the reader refuses.
    static void Validate(std::string_view typeName, std::string_view fieldsJson);

private:
    static void Add(std::shared_ptr<const Entry> entry);
};

}  // namespace engine
