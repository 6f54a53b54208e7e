/*
 * Puts nlohmann::json behind untyped node pointers, so that the JSON library's types stay inside
 * this translation unit. Text enters through JsonDocument, which parses it into a heap-held tree,
 * and JsonIn cursors point into that tree. Writing runs the other way: JsonOut cursors fill the
 * tree of a JsonBuilder, and Dump turns it into text. The integer readers at the end check kind
 * and range before they convert, and the throw helpers turn a JsonPath and a reason into a
 * JsonError.
 */
#include "engine/serialize/JsonCursor.h"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace engine {
namespace {

// Reading looks members up by key, so a sorted tree; writing must keep declaration order.
using InTree = nlohmann::json;
using OutTree = nlohmann::ordered_json;

// The cast is unchecked. It holds because JsonIn cursors start at a JsonDocument's InTree and
// JsonOut cursors at a JsonBuilder's OutTree; the two are different types, so a node of one must
// never reach the other's helper.
const InTree& In(const void* node) {
    return *static_cast<const InTree*>(node);
}
OutTree& Out(void* node) {
    return *static_cast<OutTree*>(node);
}

std::string IntegerName(int bits, bool isSigned) {
    return fmt::format("{} {}-bit integer", isSigned ? "a signed" : "an unsigned", bits);
}

}  // namespace

std::string JsonPath::ToString() const {
    std::vector<const JsonPath*> steps;
    // The parent links run from the value up to the root, so the steps are collected and then
    // walked backwards. With an empty root label, the steps Name, 2, Items, root give "Items",
    // then "Items[2]", then "Items[2].Name".
    for (const JsonPath* p = this; p != nullptr; p = p->parent) steps.push_back(p);
    std::string text;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const JsonPath& step = **it;
        if (step.index != noIndex) {
            text += fmt::format("[{}]", step.index);
        } else {
            // An empty root label adds no text, so the first member gets no leading dot.
            if (!text.empty()) text += '.';
            text += step.key;
        }
    }
    return text.empty() ? std::string("(root)") : text;
}

std::string_view Describe(JsonKind kind) {
    switch (kind) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Bool:
            return "a boolean";
        // Both integer kinds read the same in a message, as the split only reflects how the parser
        // stores the number.
        case JsonKind::Integer:
        case JsonKind::Unsigned:
            return "an integer";
        case JsonKind::Float:
            return "a number with a fraction or exponent";
        case JsonKind::String:
            return "a string";
        case JsonKind::Array:
            return "an array";
        case JsonKind::Object:
            return "an object";
    }
    return "an unknown value";
}

JsonKind JsonIn::Kind() const {
    switch (In(node).type()) {
        case nlohmann::json::value_t::null:
            return JsonKind::Null;
        case nlohmann::json::value_t::boolean:
            return JsonKind::Bool;
        case nlohmann::json::value_t::number_integer:
            return JsonKind::Integer;
        case nlohmann::json::value_t::number_unsigned:
            return JsonKind::Unsigned;
        case nlohmann::json::value_t::number_float:
            return JsonKind::Float;
        case nlohmann::json::value_t::string:
            return JsonKind::String;
        case nlohmann::json::value_t::array:
            return JsonKind::Array;
        case nlohmann::json::value_t::object:
            return JsonKind::Object;
        default:
            return JsonKind::Null;  // binary and discarded never come out of the parser
    }
}

bool JsonIn::AsBool() const {
    return In(node).get<bool>();
}
// The library would also convert a fraction here, 2.7 becoming 2, so the kind has to be checked
// before the call.
std::int64_t JsonIn::AsInt64() const {
    return In(node).get<std::int64_t>();
}
std::uint64_t JsonIn::AsUInt64() const {
    return In(node).get<std::uint64_t>();
}
double JsonIn::AsDouble() const {
    return In(node).get<double>();
}
// Refers to the string inside the tree without copying it, so the reference lasts only as long as
// the document.
const std::string& JsonIn::AsString() const {
    return In(node).get_ref<const std::string&>();
}
std::size_t JsonIn::Size() const {
    return In(node).size();
}
// The index is not checked on a const tree; i must be below Size().
JsonIn JsonIn::At(std::size_t i) const {
    return JsonIn(&In(node)[i]);
}

std::optional<JsonIn> JsonIn::Find(std::string_view key) const {
    const InTree& tree = In(node);
    auto it = tree.find(key);
    if (it == tree.end()) return std::nullopt;
    return JsonIn(&*it);
}

// An exception thrown by visit ends the walk and reaches the caller, which is how the mapper
// refuses an unknown key.
void JsonIn::ForEachMember(const std::function<void(std::string_view, JsonIn)>& visit) const {
    const InTree& tree = In(node);
    for (auto it = tree.begin(); it != tree.end(); ++it) visit(it.key(), JsonIn(&it.value()));
}

void JsonOut::Null() {
    Out(node) = nullptr;
}
void JsonOut::Bool(bool value) {
    Out(node) = value;
}
void JsonOut::Int(std::int64_t value) {
    Out(node) = value;
}
void JsonOut::UInt(std::uint64_t value) {
    Out(node) = value;
}
void JsonOut::Double(double value) {
    Out(node) = value;
}
void JsonOut::String(std::string_view value) {
    Out(node) = std::string(value);
}
void JsonOut::MakeArray() {
    Out(node) = OutTree::array();
}
void JsonOut::MakeObject() {
    Out(node) = OutTree::object();
}

JsonOut JsonOut::Append() {
    OutTree& tree = Out(node);
    // The null is a placeholder for the caller to overwrite through the returned cursor. Growing
    // the array may move its elements, which is why cursors to earlier siblings must not be used
    // afterwards.
    tree.push_back(nullptr);
    return JsonOut(&tree.back());
}

JsonOut JsonOut::Member(std::string_view key) {
    // Creates the member as null when the key is new; a key already present gives the existing
    // member, so writing it again replaces the value.
    return JsonOut(&Out(node)[std::string(key)]);
}

struct JsonDocument::Tree {
    InTree root;
};

// When an object repeats a key, the last value wins, as the library keeps one entry per key.
JsonDocument::JsonDocument(std::string_view text) : tree(std::make_unique<Tree>()) {
    try {
        tree->root = InTree::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // The library's text carries the byte position and what it expected there. Not only
        // parse_error: a number beyond double's range ("1e400") raises out_of_range.
        throw JsonError(fmt::format("invalid JSON: {}", e.what()));
    }
}

// Defaulted here, where Tree is complete, since unique_ptr needs the full type to delete it. A
// move hands over the heap tree without relocating it, so existing cursors stay valid, but Root
// must not be called on the moved-from document.
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonIn JsonDocument::Root() const {
    return JsonIn(&tree->root);
}

struct JsonBuilder::Tree {
    OutTree root;
};

JsonBuilder::JsonBuilder() : tree(std::make_unique<Tree>()) {}
JsonBuilder::~JsonBuilder() = default;
JsonBuilder::JsonBuilder(JsonBuilder&&) noexcept = default;
JsonBuilder& JsonBuilder::operator=(JsonBuilder&&) noexcept = default;
JsonOut JsonBuilder::Root() {
    return JsonOut(&tree->root);
}

// String accepts bytes unchecked, so invalid UTF-8 surfaces only here, in a message that carries
// no JsonPath.
std::string JsonBuilder::Dump(int indent) const {
    try {
        return tree->root.dump(indent);
    } catch (const nlohmann::json::type_error& e) {
        throw JsonError(fmt::format("cannot write JSON: {}", e.what()));
    }
}

void ThrowJsonMismatch(const JsonPath& path, std::string_view expected, JsonIn got) {
    throw JsonError(
        fmt::format("{}: expected {}, found {}", path.ToString(), expected, Describe(got.Kind())));
}

void ThrowJsonRange(const JsonPath& path, std::string_view expected) {
    throw JsonError(fmt::format("{}: value out of range for {}", path.ToString(), expected));
}

void ThrowJsonUnwritable(const JsonPath& path, std::string_view reason) {
    throw JsonError(fmt::format("{}: cannot write {}", path.ToString(), reason));
}

void ThrowJsonUnknownName(const JsonPath& path, std::string_view text, std::string_view known) {
    throw JsonError(fmt::format("{}: unknown value \"{}\" (known: {})", path.ToString(), text, known));
}

void ThrowJsonUnknownKey(const JsonPath& path, std::string_view key, std::string_view known) {
    throw JsonError(fmt::format("{}: unknown key \"{}\" (known: {})", path.ToString(), key, known));
}

void ThrowJsonLength(const JsonPath& path, std::size_t expected, std::size_t found) {
    throw JsonError(
        fmt::format("{}: expected an array of {} values, found {}", path.ToString(), expected, found));
}

std::int64_t ReadJsonSigned(JsonIn in, const JsonPath& path, int bits) {
    // For 8 bits this is (1 << 7) - 1 = 127, and min becomes -128. Width 64 is taken separately
    // because the shift would reach the sign bit.
    const std::int64_t max =
        bits >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t min = -max - 1;
    switch (in.Kind()) {
        case JsonKind::Integer: {
            const std::int64_t v = in.AsInt64();
            if (v < min || v > max) ThrowJsonRange(path, IntegerName(bits, true));
            return v;
        }
        case JsonKind::Unsigned: {
            const std::uint64_t v = in.AsUInt64();
            // Compared as unsigned, since v may exceed the int64 range; max is never negative, so
            // its cast is exact. For 32 bits, 3000000000 is above 2147483647 and is refused.
            if (v > static_cast<std::uint64_t>(max)) ThrowJsonRange(path, IntegerName(bits, true));
            return static_cast<std::int64_t>(v);
        }
        default:
            ThrowJsonMismatch(path, IntegerName(bits, true), in);
    }
}

std::uint64_t ReadJsonUnsigned(JsonIn in, const JsonPath& path, int bits) {
    // For 16 bits this is 65535. Shifting a 64-bit value by 64 is undefined, hence the separate
    // case.
    const std::uint64_t max =
        bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    switch (in.Kind()) {
        case JsonKind::Unsigned: {
            const std::uint64_t v = in.AsUInt64();
            if (v > max) ThrowJsonRange(path, IntegerName(bits, false));
            return v;
        }
        case JsonKind::Integer: {  // the parser uses the signed kind for negative numbers only
            const std::int64_t v = in.AsInt64();
            // The sign is tested first: -1 cast to unsigned is the largest 64-bit value, which
            // would pass the max test at width 64.
            if (v < 0 || static_cast<std::uint64_t>(v) > max) ThrowJsonRange(path, IntegerName(bits, false));
            return static_cast<std::uint64_t>(v);
        }
        // A number written as 3.0 or 3e0 has the Float kind and is refused here too, even though
        // its value is whole.
        default:
            ThrowJsonMismatch(path, IntegerName(bits, false), in);
    }
}

}  // namespace engine
