#include "engine/serialize/FieldReader.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/core/SceneObject.h"
#include "engine/serialize/detail/DocumentTree.h"
#include "engine/serialize/detail/JsonKind.h"

namespace engine {

using nlohmann::json;

namespace {

const json& AsJson(const void* p) {
    return *static_cast<const json*>(p);
}

// Two appends rather than "/" + token: GCC 12 at -O3 raises a false -Wrestrict on the
// insert-at-front that operator+(const char*, string&&) inlines to.
void AppendPointerStep(std::string& pointer, std::string_view key) {
    pointer += '/';
    pointer += detail::PointerToken(key);
}

}  // namespace

FieldReader::FieldReader(const detail::FieldContext& context) : context(context) {}

std::string_view FieldReader::GetDocumentName() const {
    return context.document;
}

std::string_view FieldReader::GetPlace() const {
    return context.pointer;
}

bool FieldReader::IsValidating() const {
    return !context.scope || !context.scope->objects;
}

void FieldReader::Fail(std::string_view field, std::string_view reason) const {
    std::string place(context.pointer);
    if (!field.empty()) AppendPointerStep(place, field);
    throw DocumentError(std::string(context.document), std::move(place), std::string(context.objectPath),
                        fmt::format("field \"{}\": {}", field, reason));
}

const void* FieldReader::Find(std::string_view field) const {
    if (!asked.contains(field)) asked.emplace(field);
    const json& fields = *context.fields;
    const auto it = fields.find(field);
    return it == fields.end() ? nullptr : &*it;
}

const void* FieldReader::Require(std::string_view field) const {
    const void* value = Find(field);
    if (!value) Fail(field, "is required but missing");
    return value;
}

bool FieldReader::Has(std::string_view field) const {
    return Find(field) != nullptr;
}

bool FieldReader::IsNull(std::string_view field) const {
    const void* value = Find(field);
    return value && AsJson(value).is_null();
}

namespace {

// Conversions of one JSON value; `fail(reason)` throws the caller's DocumentError (a field's, or a
// list element's with its own pointer).
template <class Fail>
float ToFloat(const json& v, const Fail& fail, std::string_view what = {}) {
    if (!v.is_number())
        fail(fmt::format("expected {}, found {}", what.empty() ? "a number" : what, detail::JsonKindOf(v)));
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        fail("the number is out of range for a float");
    return static_cast<float>(d);
}

template <int N, class Fail>
glm::vec<N, float> ToVec(const json& v, const Fail& fail) {
    if (!v.is_array() || v.size() != N)
        fail(fmt::format(
            "expected an array of {} numbers, found {}", N,
            v.is_array() ? fmt::format("{} elements", v.size()) : std::string(detail::JsonKindOf(v))));
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i) out[i] = ToFloat(v[static_cast<std::size_t>(i)], fail, "an array of numbers");
    return out;
}

template <class Fail>
std::int32_t ToInt(const json& v, const Fail& fail) {
    if (!v.is_number_integer()) fail(fmt::format("expected an integer, found {}", detail::JsonKindOf(v)));
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            fail("the integer is out of range for 32 bits");
    } else {
        const std::int64_t i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            fail("the integer is out of range for 32 bits");
    }
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

template <class Fail>
std::string ToString(const json& v, const Fail& fail) {
    if (!v.is_string()) fail(fmt::format("expected a string, found {}", detail::JsonKindOf(v)));
    return v.get<std::string>();
}

}  // namespace

#define ORN_FIELD_FAIL [&](std::string_view reason) { Fail(field, reason); }

float FieldReader::GetFloat(std::string_view field) const {
    return ToFloat(AsJson(Require(field)), ORN_FIELD_FAIL);
}

float FieldReader::GetFloat(std::string_view field, float fallback) const {
    const void* v = Find(field);
    return v ? ToFloat(AsJson(v), ORN_FIELD_FAIL) : fallback;
}

std::int32_t FieldReader::GetInt(std::string_view field) const {
    return ToInt(AsJson(Require(field)), ORN_FIELD_FAIL);
}

std::int32_t FieldReader::GetInt(std::string_view field, std::int32_t fallback) const {
    return Has(field) ? GetInt(field) : fallback;
}

bool FieldReader::GetBool(std::string_view field) const {
    const json& v = AsJson(Require(field));
    if (!v.is_boolean()) Fail(field, fmt::format("expected true or false, found {}", detail::JsonKindOf(v)));
    return v.get<bool>();
}

bool FieldReader::GetBool(std::string_view field, bool fallback) const {
    return Has(field) ? GetBool(field) : fallback;
}

std::string FieldReader::GetString(std::string_view field) const {
    return ToString(AsJson(Require(field)), ORN_FIELD_FAIL);
}

std::string FieldReader::GetString(std::string_view field, std::string fallback) const {
    return Has(field) ? GetString(field) : std::move(fallback);
}

glm::vec2 FieldReader::GetVec2(std::string_view field) const {
    return ToVec<2>(AsJson(Require(field)), ORN_FIELD_FAIL);
}

glm::vec2 FieldReader::GetVec2(std::string_view field, glm::vec2 fallback) const {
    const void* v = Find(field);
    return v ? ToVec<2>(AsJson(v), ORN_FIELD_FAIL) : fallback;
}

namespace {

// Checks the form of a sprite or atlas name and notes it; `fail` throws about the place it names.
template <class Fail>
void NoteSpriteName(const std::string& text, SpriteReference::Kind kind, bool nineSlice,
                    const detail::FieldContext& context, std::string pointer, const Fail& fail) {
    SpriteReference ref;
    ref.kind = kind;
    ref.nineSlice = nineSlice;
    if (kind == SpriteReference::Kind::Sprite) {
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
            text.find(':', colon + 1) != std::string::npos)
            fail(fmt::format("\"{}\" is not a sprite; expected \"<atlas>:<sprite>\"", text));
        ref.atlas = text.substr(0, colon);
        ref.sprite = text.substr(colon + 1);
    } else {
        if (text.find(':') != std::string::npos)
            fail(fmt::format("\"{}\" is not an atlas name (an atlas name has no \":\")", text));
        ref.atlas = text;
    }
    if (context.spriteReferences) {
        ref.pointer = std::move(pointer);
        ref.objectPath = std::string(context.objectPath);
        context.spriteReferences->push_back(std::move(ref));
    }
}

}  // namespace

std::string FieldReader::GetSpriteName(std::string_view field, SpriteReference::Kind kind,
                                       bool nineSlice) const {
    const void* found = Find(field);
    if (!found || AsJson(found).is_null()) return {};
    std::string text = GetString(field);
    if (text.empty()) return text;
    std::string pointer(context.pointer);
    AppendPointerStep(pointer, field);
    NoteSpriteName(text, kind, nineSlice, context, std::move(pointer),
                   [&](std::string_view reason) { Fail(field, reason); });
    return text;
}

std::vector<std::string> FieldReader::GetSpriteNameList(std::string_view field, SpriteReference::Kind kind,
                                                        bool nineSlice) const {
    std::vector<std::string> names = GetStringList(field);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        std::string pointer(context.pointer);
        AppendPointerStep(pointer, field);
        pointer += '/';
        pointer += std::to_string(i);
        NoteSpriteName(names[i], kind, nineSlice, context, std::move(pointer),
                       [&](std::string_view reason) { FailElement(field, i, reason); });
    }
    return names;
}

glm::vec3 FieldReader::GetVec3(std::string_view field) const {
    return ToVec<3>(AsJson(Require(field)), ORN_FIELD_FAIL);
}

glm::vec3 FieldReader::GetVec3(std::string_view field, glm::vec3 fallback) const {
    const void* v = Find(field);
    return v ? ToVec<3>(AsJson(v), ORN_FIELD_FAIL) : fallback;
}

glm::vec4 FieldReader::GetVec4(std::string_view field) const {
    return ToVec<4>(AsJson(Require(field)), ORN_FIELD_FAIL);
}

glm::vec4 FieldReader::GetVec4(std::string_view field, glm::vec4 fallback) const {
    const void* v = Find(field);
    return v ? ToVec<4>(AsJson(v), ORN_FIELD_FAIL) : fallback;
}

#undef ORN_FIELD_FAIL

const void* FieldReader::FindList(std::string_view field) const {
    const void* v = Find(field);
    if (!v || AsJson(v).is_null()) return nullptr;
    if (!AsJson(v).is_array())
        Fail(field, fmt::format("expected a list (a JSON array), found {}", detail::JsonKindOf(AsJson(v))));
    return v;
}

void FieldReader::FailElement(std::string_view field, std::size_t index, std::string_view reason) const {
    std::string place(context.pointer);
    AppendPointerStep(place, field);
    place += '/';
    place += std::to_string(index);
    throw DocumentError(std::string(context.document), std::move(place), std::string(context.objectPath),
                        fmt::format("field \"{}\" element {}: {}", field, index, reason));
}

std::size_t FieldReader::GetListSize(std::string_view field) const {
    const void* v = FindList(field);
    return v ? AsJson(v).size() : 0;
}

namespace {

template <class T, class Convert>
std::vector<T> ReadList(const void* list, const Convert& convert) {
    std::vector<T> out;
    if (!list) return out;
    const json& array = AsJson(list);
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) out.push_back(convert(array[i], i));
    return out;
}

}  // namespace

#define ORN_ELEMENT_FAIL [&](std::string_view reason) { FailElement(field, i, reason); }

std::vector<float> FieldReader::GetFloatList(std::string_view field) const {
    return ReadList<float>(FindList(field),
                           [&](const json& v, std::size_t i) { return ToFloat(v, ORN_ELEMENT_FAIL); });
}

std::vector<std::int32_t> FieldReader::GetIntList(std::string_view field) const {
    return ReadList<std::int32_t>(FindList(field),
                                  [&](const json& v, std::size_t i) { return ToInt(v, ORN_ELEMENT_FAIL); });
}

std::vector<std::string> FieldReader::GetStringList(std::string_view field) const {
    return ReadList<std::string>(FindList(field),
                                 [&](const json& v, std::size_t i) { return ToString(v, ORN_ELEMENT_FAIL); });
}

std::vector<glm::vec2> FieldReader::GetVec2List(std::string_view field) const {
    return ReadList<glm::vec2>(FindList(field),
                               [&](const json& v, std::size_t i) { return ToVec<2>(v, ORN_ELEMENT_FAIL); });
}

std::vector<glm::vec3> FieldReader::GetVec3List(std::string_view field) const {
    return ReadList<glm::vec3>(FindList(field),
                               [&](const json& v, std::size_t i) { return ToVec<3>(v, ORN_ELEMENT_FAIL); });
}

#undef ORN_ELEMENT_FAIL

void FieldReader::ForEachElement(std::string_view field,
                                 const std::function<void(const FieldReader&, std::size_t)>& read) const {
    const void* list = FindList(field);
    if (!list) return;
    const json& array = AsJson(list);
    std::string base(context.pointer);
    AppendPointerStep(base, field);
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_object())
            FailElement(field, i, fmt::format("expected an object, found {}", detail::JsonKindOf(array[i])));
        const std::string pointer = base + "/" + std::to_string(i);
        detail::FieldContext element{&array[i], context.document, pointer, context.objectPath, context.scope};
        FieldReader reader(element);
        read(reader, i);
        reader.CheckAllRead();
    }
}

namespace {

// The referenced node, nullptr for null / missing, and a failure for anything else that resolves
// to nothing. `withComponent` says whether the "component" member is expected.
const detail::ObjectNode* ReadRef(const FieldReader& r, const detail::FieldContext& ctx,
                                  std::string_view field, const json* value, bool withComponent,
                                  bool& isNull) {
    isNull = !value || value->is_null();
    if (isNull) return nullptr;
    const json& v = *value;
    if (!v.is_object() || !v.contains("ref") || !v["ref"].is_string())
        r.Fail(field, withComponent ? "expected {\"ref\": \"<path>\", \"component\": \"<type>\"} or null"
                                    : "expected {\"ref\": \"<path>\"} or null");
    for (const auto& [key, unused] : v.items()) {
        (void)unused;
        if (key != "ref" && !(withComponent && (key == "component" || key == "index")))
            r.Fail(field, fmt::format("unknown key \"{}\" in a reference", key));
    }
    if (withComponent && (!v.contains("component") || !v["component"].is_string()))
        r.Fail(field, "a component reference needs \"component\": \"<type>\"");
    if (withComponent && v.contains("index") &&
        (!v["index"].is_number_integer() || v["index"].get<std::int64_t>() < 0 ||
         v["index"].get<std::int64_t>() > 0xFFFF))
        r.Fail(field, "\"index\" must be an integer from 0 (the first component of the type)");
    const std::string path = v["ref"].get<std::string>();
    if (!ctx.scope) return nullptr;  // form only
    const detail::ObjectNode* node = detail::FindNode(*ctx.scope->tree, path);
    if (!node) r.Fail(field, fmt::format("reference \"{}\" names no object of the document", path));
    return node;
}

}  // namespace

SceneObject* FieldReader::GetObjectRef(std::string_view field) const {
    bool isNull = false;
    const detail::ObjectNode* node =
        ReadRef(*this, context, field, static_cast<const json*>(Find(field)), false, isNull);
    if (!node || !context.scope->objects) return nullptr;
    const auto it = context.scope->objects->find(node);
    return it == context.scope->objects->end() ? nullptr : it->second;
}

Component* FieldReader::ResolveComponentRef(std::string_view field, Matcher isWanted) const {
    bool isNull = false;
    const json* value = static_cast<const json*>(Find(field));
    const detail::ObjectNode* node = ReadRef(*this, context, field, value, true, isNull);
    if (isNull) return nullptr;
    const std::string type = (*value)["component"].get<std::string>();
    const auto entry = ComponentRegistry::Find(type);
    if (!entry) Fail(field, fmt::format("unknown component type \"{}\"", type));
    if (!isWanted(entry->make().get()))
        Fail(field, fmt::format("component type \"{}\" is not the kind this field holds", type));
    if (!node) return nullptr;
    const std::size_t wanted = value->contains("index") ? (*value)["index"].get<std::size_t>() : 0;
    const detail::ComponentNode* target = nullptr;
    std::size_t seen = 0;
    for (const auto& c : node->components)
        if (c.type == type && seen++ == wanted) {
            target = &c;
            break;
        }
    if (!target && wanted == 0)
        Fail(field,
             fmt::format("object \"{}\" has no component \"{}\"", (*value)["ref"].get<std::string>(), type));
    if (!target)
        Fail(field, fmt::format("object \"{}\" has {} component(s) \"{}\", none at index {}",
                                (*value)["ref"].get<std::string>(), seen, type, wanted));
    if (!context.scope->components) return nullptr;
    const auto it = context.scope->components->find(target);
    return it == context.scope->components->end() ? nullptr : it->second;
}

void FieldReader::CheckAllRead() const {
    for (const auto& [key, unused] : context.fields->items()) {
        (void)unused;
        if (!asked.contains(key)) {
            std::string place(context.pointer);
            AppendPointerStep(place, key);
            throw DocumentError(std::string(context.document), std::move(place),
                                std::string(context.objectPath), fmt::format("unknown field \"{}\"", key));
        }
    }
}

}  // namespace engine
