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

float ToFloat(const FieldReader& r, std::string_view field, const json& v, std::string_view what = {}) {
    if (!v.is_number())
        r.Fail(field, fmt::format("expected {}a number, found {}", what, detail::JsonKindOf(v)));
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        r.Fail(field, "the number is out of range for a float");
    return static_cast<float>(d);
}

template <int N>
glm::vec<N, float> ToVec(const FieldReader& r, std::string_view field, const json& v) {
    if (!v.is_array() || v.size() != N)
        r.Fail(field, fmt::format("expected an array of {} numbers, found {}", N,
                                  v.is_array() ? fmt::format("{} elements", v.size())
                                               : std::string(detail::JsonKindOf(v))));
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i) out[i] = ToFloat(r, field, v[static_cast<std::size_t>(i)], "an array of ");
    return out;
}

}  // namespace

float FieldReader::GetFloat(std::string_view field) const {
    return ToFloat(*this, field, AsJson(Require(field)));
}

float FieldReader::GetFloat(std::string_view field, float fallback) const {
    const void* v = Find(field);
    return v ? ToFloat(*this, field, AsJson(v)) : fallback;
}

std::int32_t FieldReader::GetInt(std::string_view field) const {
    const json& v = AsJson(Require(field));
    if (!v.is_number_integer())
        Fail(field, fmt::format("expected an integer, found {}", detail::JsonKindOf(v)));
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            Fail(field, "the integer is out of range for 32 bits");
    } else {
        const std::int64_t i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            Fail(field, "the integer is out of range for 32 bits");
    }
    return static_cast<std::int32_t>(v.get<std::int64_t>());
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
    const json& v = AsJson(Require(field));
    if (!v.is_string()) Fail(field, fmt::format("expected a string, found {}", detail::JsonKindOf(v)));
    return v.get<std::string>();
}

std::string FieldReader::GetString(std::string_view field, std::string fallback) const {
    return Has(field) ? GetString(field) : std::move(fallback);
}

std::string FieldReader::GetSpriteName(std::string_view field, SpriteReference::Kind kind,
                                       bool nineSlice) const {
    const void* found = Find(field);
    if (!found || AsJson(found).is_null()) return {};
    std::string text = GetString(field);
    if (text.empty()) return text;
    SpriteReference ref;
    ref.kind = kind;
    ref.nineSlice = nineSlice;
    if (kind == SpriteReference::Kind::Sprite) {
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
            text.find(':', colon + 1) != std::string::npos)
            Fail(field, fmt::format("\"{}\" is not a sprite; expected \"<atlas>:<sprite>\"", text));
        ref.atlas = text.substr(0, colon);
        ref.sprite = text.substr(colon + 1);
    } else {
        if (text.find(':') != std::string::npos)
            Fail(field, fmt::format("\"{}\" is not an atlas name (an atlas name has no \":\")", text));
        ref.atlas = text;
    }
    if (context.spriteReferences) {
        ref.pointer = std::string(context.pointer);
        AppendPointerStep(ref.pointer, field);
        ref.objectPath = std::string(context.objectPath);
        context.spriteReferences->push_back(std::move(ref));
    }
    return text;
}

glm::vec3 FieldReader::GetVec3(std::string_view field) const {
    return ToVec<3>(*this, field, AsJson(Require(field)));
}

glm::vec3 FieldReader::GetVec3(std::string_view field, glm::vec3 fallback) const {
    const void* v = Find(field);
    return v ? ToVec<3>(*this, field, AsJson(v)) : fallback;
}

glm::vec4 FieldReader::GetVec4(std::string_view field) const {
    return ToVec<4>(*this, field, AsJson(Require(field)));
}

glm::vec4 FieldReader::GetVec4(std::string_view field, glm::vec4 fallback) const {
    const void* v = Find(field);
    return v ? ToVec<4>(*this, field, AsJson(v)) : fallback;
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
        if (key != "ref" && !(withComponent && key == "component"))
            r.Fail(field, fmt::format("unknown key \"{}\" in a reference", key));
    }
    if (withComponent && (!v.contains("component") || !v["component"].is_string()))
        r.Fail(field, "a component reference needs \"component\": \"<type>\"");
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
    const detail::ComponentNode* target = nullptr;
    for (const auto& c : node->components)
        if (c.type == type) {
            target = &c;
            break;
        }
    if (!target)
        Fail(field,
             fmt::format("object \"{}\" has no component \"{}\"", (*value)["ref"].get<std::string>(), type));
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
