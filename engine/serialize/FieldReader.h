#pragma once
// Typed, strict access to the "fields" object of one component in a template or scene document.
// A component type's field reader (see ComponentRegistry) asks for each field it accepts; any
// field it never asks for is refused as unknown once the reader returns, so a misspelt field name
// fails the document instead of being ignored.
//
// Every failure is a DocumentError naming the document, the field's JSON pointer and the object.
// Readers run twice: once while the document is validated (on a detached component, possibly on a
// loader thread: touch nothing but the component) and once per instantiation (main thread). While
// validating, references are checked but resolve to nullptr, so a reader must accept null refs.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/serialize/DocumentError.h"

namespace engine {

class Component;
class SceneObject;
namespace detail {
struct FieldContext;
}

// A sprite or sprite atlas that a document names, noted while it is validated so that tools (orn
// pack) can check the name against the content that will be loaded with the document.
struct SpriteReference {
    enum class Kind { Sprite, Atlas };
    Kind kind = Kind::Sprite;
    std::string atlas;
    std::string sprite;   // empty for Kind::Atlas
    std::string pointer;  // JSON pointer of the field
    std::string objectPath;
    // The reader draws the sprite in nine slices, so the sprite should carry borders.
    bool nineSlice = false;
};

class FieldReader {
public:
    explicit FieldReader(const detail::FieldContext& context);
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Whether the field is present (null counts as present). Asking marks the field as known.
    bool Has(std::string_view field) const;
    // Whether the field is present and null.
    bool IsNull(std::string_view field) const;

    // Required forms throw when the field is missing; the forms with a fallback return it instead.
    // Ints are JSON integers within 32 bits; floats any finite number within float range.
    float GetFloat(std::string_view field) const;
    float GetFloat(std::string_view field, float fallback) const;
    std::int32_t GetInt(std::string_view field) const;
    std::int32_t GetInt(std::string_view field, std::int32_t fallback) const;
    bool GetBool(std::string_view field) const;
    bool GetBool(std::string_view field, bool fallback) const;
    std::string GetString(std::string_view field) const;
    std::string GetString(std::string_view field, std::string fallback) const;
    glm::vec3 GetVec3(std::string_view field) const;  // [x, y, z]
    glm::vec3 GetVec3(std::string_view field, glm::vec3 fallback) const;
    glm::vec4 GetVec4(std::string_view field) const;  // [x, y, z, w]
    glm::vec4 GetVec4(std::string_view field, glm::vec4 fallback) const;

    // A sprite "<atlas>:<sprite>" (both parts non-empty, the atlas part without ":"), or for
    // Kind::Atlas an atlas name alone. The empty text (or a missing field) is none and gives "".
    // Any other form fails the document; a valid name is noted in the document's sprite references.
    std::string GetSpriteName(std::string_view field,
                              SpriteReference::Kind kind = SpriteReference::Kind::Sprite,
                              bool nineSlice = false) const;

    // {"ref": "Child/Grandchild"} names an object of the same document; null (or a missing field)
    // is no object. A path that names nothing fails the document.
    SceneObject* GetObjectRef(std::string_view field) const;
    // {"ref": "Child", "component": "<registered type>"}: that object's first component of the
    // type, which must be a T. nullptr for null, a missing field, or while validating.
    template <class T>
    T* GetComponentRef(std::string_view field) const {
        return static_cast<T*>(ResolveComponentRef(
            field, [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }));
    }

    // For readers' own checks: throws a DocumentError about this field.
    [[noreturn]] void Fail(std::string_view field, std::string_view reason) const;

    // Throws for the first field no one asked for. Called by the registry after a reader.
    void CheckAllRead() const;

    std::string_view GetDocumentName() const;

private:
    using Matcher = bool (*)(const Component*);
    Component* ResolveComponentRef(std::string_view field, Matcher isWanted) const;
    const void* Find(std::string_view field) const;  // the JSON value, or nullptr
    const void* Require(std::string_view field) const;

    const detail::FieldContext& context;
    mutable std::set<std::string, std::less<>> asked;
};

}  // namespace engine
