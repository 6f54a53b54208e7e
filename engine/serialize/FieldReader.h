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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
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
    glm::vec2 GetVec2(std::string_view field) const;  // [x, y]
    glm::vec2 GetVec2(std::string_view field, glm::vec2 fallback) const;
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
    // A list of such names ("AtlasList": ["A", "B"]); each element is checked and noted with its
    // own pointer (".../fields/AtlasList/1"); empty elements are none.
    std::vector<std::string> GetSpriteNameList(std::string_view field,
                                               SpriteReference::Kind kind = SpriteReference::Kind::Sprite,
                                               bool nineSlice = false) const;

    // List fields are JSON arrays: "StartPoints": [[0, 0, 0], [-3, 0, 0]]. A missing field (or null)
    // is an empty list; anything else that is not an array fails the document. A wrong element
    // fails with its own pointer (".../fields/StartPoints/1") and its index in the message.
    std::size_t GetListSize(std::string_view field) const;
    std::vector<float> GetFloatList(std::string_view field) const;
    std::vector<std::int32_t> GetIntList(std::string_view field) const;
    std::vector<std::string> GetStringList(std::string_view field) const;
    std::vector<glm::vec2> GetVec2List(std::string_view field) const;
    std::vector<glm::vec3> GetVec3List(std::string_view field) const;
    // Lists of records: "OutletInfos": [{"Name": "Items", "Object": {"ref": "List"}}, ...]. Each
    // element must be an object; `read` gets a reader for it (same document, same references) and
    // the element's keys that it never asked for are refused as unknown, as for a component.
    void ForEachElement(std::string_view field,
                        const std::function<void(const FieldReader& element, std::size_t index)>& read) const;

    // {"ref": "Child/Grandchild"} names an object of the same document; null (or a missing field)
    // is no object. A path that names nothing fails the document.
    SceneObject* GetObjectRef(std::string_view field) const;
    // {"ref": "Child", "component": "<registered type>"}: that object's first component of the
    // type, which must be a T; with "index": n (0 first) its n-th component of the type, for
    // objects that carry several. nullptr for null, a missing field, or while validating.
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
    // True while the document is being validated (a detached component, possibly on a loader
    // thread); false when the fields are applied to a component of an instantiated object.
    bool IsValidating() const;
    // The JSON pointer of the fields object being read (".../components/1/fields").
    std::string_view GetPlace() const;

private:
    using Matcher = bool (*)(const Component*);
    Component* ResolveComponentRef(std::string_view field, Matcher isWanted) const;
    const void* Find(std::string_view field) const;  // the JSON value, or nullptr
    const void* Require(std::string_view field) const;
    const void* FindList(std::string_view field) const;  // the array, or nullptr when missing / null
    [[noreturn]] void FailElement(std::string_view field, std::size_t index, std::string_view reason) const;

    const detail::FieldContext& context;
    mutable std::set<std::string, std::less<>> asked;
};

}  // namespace engine
