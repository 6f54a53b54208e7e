#pragma once
// Read and write cursors over a JSON tree, so that the record mapper can be written as templates
// without putting the JSON library into every header that declares a record.
//
// A cursor is a borrowed position inside a JsonDocument (reading) or a JsonBuilder (writing); it is
// valid while its owner lives and, for JsonOut, until a sibling is added after it. Main thread or
// any single thread: nothing here is shared.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Bad JSON text, a value of the wrong type or range, or a value that cannot be written.
// The message names the place ("VersionInfo.ResVersion", "Items[2].Name") and the reason.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a value sits in the tree, as a chain of stack frames; rendered only when an error is raised.
struct JsonPath {
    static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

    const JsonPath* parent = nullptr;
    std::string_view key;         // member name, or the root's label
    std::size_t index = noIndex;  // array position when this step is an element

    static JsonPath Root(std::string_view label) { return JsonPath{nullptr, label, noIndex}; }
    JsonPath Member(std::string_view name) const { return JsonPath{this, name, noIndex}; }
    JsonPath Element(std::size_t i) const { return JsonPath{this, {}, i}; }
    std::string ToString() const;
};

enum class JsonKind { Null, Bool, Integer, Unsigned, Float, String, Array, Object };

// Human form for messages: "null", "a boolean", "an integer", "a number", "a string", ...
std::string_view Describe(JsonKind kind);

class JsonIn {
public:
    JsonKind Kind() const;
    bool AsBool() const;
    std::int64_t AsInt64() const;    // Kind() == Integer
    std::uint64_t AsUInt64() const;  // Kind() == Unsigned (non-negative integer)
    double AsDouble() const;         // any number kind
    const std::string& AsString() const;
    std::size_t Size() const;        // elements of an array
    JsonIn At(std::size_t i) const;  // i < Size()
    // An object's member; none when the key is absent.
    std::optional<JsonIn> Find(std::string_view key) const;
    // Every member of an object, in key order; the key stays valid while the document lives.
    void ForEachMember(const std::function<void(std::string_view key, JsonIn value)>& visit) const;

private:
    friend class JsonDocument;
    explicit JsonIn(const void* node) : node(node) {}
    const void* node;
};

class JsonOut {
public:
    void Null();
    void Bool(bool value);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    void Double(double value);
    void String(std::string_view value);
    // Makes this value an empty array or object; Append and Member then add to it.
    void MakeArray();
    void MakeObject();
    JsonOut Append();
    // Members keep the order in which they are added.
    JsonOut Member(std::string_view key);

private:
    friend class JsonBuilder;
    explicit JsonOut(void* node) : node(node) {}
    void* node;
};

// A parsed JSON text. Throws JsonError for text that is not exactly one JSON value.
class JsonDocument {
public:
    explicit JsonDocument(std::string_view text);
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    JsonIn Root() const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree;
};

class JsonBuilder {
public:
    JsonBuilder();
    ~JsonBuilder();
    JsonBuilder(JsonBuilder&&) noexcept;
    JsonBuilder& operator=(JsonBuilder&&) noexcept;
    JsonOut Root();
    // Compact with indent < 0, else pretty with that many spaces. Throws JsonError on text that is
    // not valid UTF-8.
    std::string Dump(int indent = -1) const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree;
};

// The mapper's error helpers; kept out of line so that templates stay small.
[[noreturn]] void ThrowJsonMismatch(const JsonPath& path, std::string_view expected, JsonIn got);
[[noreturn]] void ThrowJsonRange(const JsonPath& path, std::string_view expected);
[[noreturn]] void ThrowJsonUnwritable(const JsonPath& path, std::string_view reason);
// A string that names none of an enumeration's values; `known` lists the names.
[[noreturn]] void ThrowJsonUnknownName(const JsonPath& path, std::string_view text, std::string_view known);
// A key that no member of a strict record has; `known` lists the member names.
[[noreturn]] void ThrowJsonUnknownKey(const JsonPath& path, std::string_view key, std::string_view known);
// An array of another length than a fixed-size member needs.
[[noreturn]] void ThrowJsonLength(const JsonPath& path, std::size_t expected, std::size_t found);

// Reads an integer member of the given width and signedness, or raises naming the member.
std::int64_t ReadJsonSigned(JsonIn in, const JsonPath& path, int bits);
std::uint64_t ReadJsonUnsigned(JsonIn in, const JsonPath& path, int bits);

}  // namespace engine
