#pragma once
// Maps JSON text onto C++ values and back, with strict types.
//
//   - a record (ORN_JSON_RECORD) reads from an object: keys are matched to member names exactly;
//     keys that match no member are skipped; members without a key keep the value they had;
//   - an integer member accepts a JSON integer only (no fraction, no exponent) within its range;
//     a floating-point member any number; bool true or false; std::string a string;
//   - std::optional<T> accepts null (none) or a T; std::vector<T> and std::list<T> an array of T;
//   - strict records (ORN_JSON_STRICT_RECORD, for our own file formats) refuse unknown keys;
//   - std::map<std::string, T> accepts an object with any keys, each value a T; std::array<T, N>
//     an array of exactly N values;
//   - records write their members in declaration order; none writes null;
//   - an enumeration with a name table (OrnJsonEnumNames below) reads and writes its names.
//
// Every failure is a JsonError naming the place and the expected type, e.g.
// "VersionInfo.ResVersion: expected a signed 32-bit integer, found a string".
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/serialize/JsonCursor.h"
#include "engine/serialize/JsonRecord.h"

namespace engine {

// Specialise for further value kinds: static void Read(JsonIn, T&, const JsonPath&) and
// static void Write(JsonOut, const T&, const JsonPath&), plus static std::string_view Label() for
// naming a top-level value in messages.
template <class T, class Enable = void>
struct JsonTraits;

template <>
struct JsonTraits<bool> {
    static std::string_view Label() { return "value"; }
    static void Read(JsonIn in, bool& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::Bool) ThrowJsonMismatch(path, "true or false", in);
        out = in.AsBool();
    }
    static void Write(JsonOut out, bool value, const JsonPath&) { out.Bool(value); }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr int bits = std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0);
    static std::string_view Label() { return "value"; }
    static void Read(JsonIn in, T& out, const JsonPath& path) {
        if constexpr (std::is_signed_v<T>) {
            out = static_cast<T>(ReadJsonSigned(in, path, bits));
        } else {
            out = static_cast<T>(ReadJsonUnsigned(in, path, bits));
        }
    }
    static void Write(JsonOut out, T value, const JsonPath&) {
        if constexpr (std::is_signed_v<T>) {
            out.Int(value);
        } else {
            out.UInt(value);
        }
    }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string_view Label() { return "value"; }
    static void Read(JsonIn in, T& out, const JsonPath& path) {
        const JsonKind kind = in.Kind();
        if (kind != JsonKind::Integer && kind != JsonKind::Unsigned && kind != JsonKind::Float) {
            ThrowJsonMismatch(path, "a number", in);
        }
        const double v = in.AsDouble();
        // A double beyond float's range would silently turn into infinity.
        if (std::abs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
            ThrowJsonRange(path, "a floating-point number");
        }
        out = static_cast<T>(v);
    }
    static void Write(JsonOut out, T value, const JsonPath& path) {
        // JSON has no infinity or NaN; writing null instead would not read back.
        if (!std::isfinite(value)) ThrowJsonUnwritable(path, "a non-finite number");
        out.Double(static_cast<double>(value));
    }
};

template <>
struct JsonTraits<std::string> {
    static std::string_view Label() { return "value"; }
    static void Read(JsonIn in, std::string& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::String) ThrowJsonMismatch(path, "a string", in);
        out = in.AsString();
    }
    static void Write(JsonOut out, const std::string& value, const JsonPath&) { out.String(value); }
};

template <class T>
struct JsonTraits<std::optional<T>> {
    static std::string_view Label() { return JsonTraits<T>::Label(); }
    static void Read(JsonIn in, std::optional<T>& out, const JsonPath& path) {
        if (in.Kind() == JsonKind::Null) {
            out.reset();
            return;
        }
        if (!out) out.emplace();
        JsonTraits<T>::Read(in, *out, path);
    }
    static void Write(JsonOut out, const std::optional<T>& value, const JsonPath& path) {
        if (value) {
            JsonTraits<T>::Write(out, *value, path);
        } else {
            out.Null();
        }
    }
};

template <class Sequence>
struct JsonSequenceTraits {
    using Item = typename Sequence::value_type;
    static std::string_view Label() { return "array"; }
    static void Read(JsonIn in, Sequence& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::Array) ThrowJsonMismatch(path, "an array", in);
        out.clear();
        const std::size_t n = in.Size();
        for (std::size_t i = 0; i < n; ++i) {
            Item item{};
            JsonTraits<Item>::Read(in.At(i), item, path.Element(i));
            out.push_back(std::move(item));
        }
    }
    static void Write(JsonOut out, const Sequence& value, const JsonPath& path) {
        out.MakeArray();
        std::size_t i = 0;
        for (const Item& item : value) JsonTraits<Item>::Write(out.Append(), item, path.Element(i++));
    }
};

template <class T>
struct JsonTraits<std::vector<T>> : JsonSequenceTraits<std::vector<T>> {};
template <class T>
struct JsonTraits<std::list<T>> : JsonSequenceTraits<std::list<T>> {};

template <class T, class Compare, class Allocator>
struct JsonTraits<std::map<std::string, T, Compare, Allocator>> {
    using Map = std::map<std::string, T, Compare, Allocator>;
    static std::string_view Label() { return "object"; }
    static void Read(JsonIn in, Map& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::Object) ThrowJsonMismatch(path, "an object", in);
        out.clear();
        in.ForEachMember([&](std::string_view key, JsonIn value) {
            T item{};
            JsonTraits<T>::Read(value, item, path.Member(key));
            out.emplace(std::string(key), std::move(item));
        });
    }
    static void Write(JsonOut out, const Map& value, const JsonPath& path) {
        out.MakeObject();
        for (const auto& [key, item] : value) JsonTraits<T>::Write(out.Member(key), item, path.Member(key));
    }
};

template <class T, std::size_t N>
struct JsonTraits<std::array<T, N>> {
    static std::string_view Label() { return "array"; }
    static void Read(JsonIn in, std::array<T, N>& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::Array) ThrowJsonMismatch(path, "an array", in);
        if (in.Size() != N) ThrowJsonLength(path, N, in.Size());
        for (std::size_t i = 0; i < N; ++i) JsonTraits<T>::Read(in.At(i), out[i], path.Element(i));
    }
    static void Write(JsonOut out, const std::array<T, N>& value, const JsonPath& path) {
        out.MakeArray();
        for (std::size_t i = 0; i < N; ++i) JsonTraits<T>::Write(out.Append(), value[i], path.Element(i));
    }
};

template <JsonRecordType T>
struct JsonTraits<T> {
    static std::string_view Label() { return OrnJsonRecordName(static_cast<const T*>(nullptr)); }
    static void Read(JsonIn in, T& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::Object) ThrowJsonMismatch(path, "an object", in);
        if constexpr (JsonStrictRecordType<T>) RefuseUnknownKeys(in, path);
        OrnJsonFields(static_cast<const T*>(nullptr), [&](std::string_view name, auto member) {
            using Member = std::remove_cvref_t<decltype(out.*member)>;
            if (auto value = in.Find(name)) JsonTraits<Member>::Read(*value, out.*member, path.Member(name));
        });
    }
    static void Write(JsonOut out, const T& value, const JsonPath& path) {
        out.MakeObject();
        OrnJsonFields(static_cast<const T*>(nullptr), [&](std::string_view name, auto member) {
            using Member = std::remove_cvref_t<decltype(value.*member)>;
            JsonTraits<Member>::Write(out.Member(name), value.*member, path.Member(name));
        });
    }

private:
    static void RefuseUnknownKeys(JsonIn in, const JsonPath& path) {
        in.ForEachMember([&](std::string_view key, JsonIn) {
            bool known = false;
            OrnJsonFields(static_cast<const T*>(nullptr),
                          [&](std::string_view name, auto) { known = known || name == key; });
            if (known) return;
            std::string names;
            OrnJsonFields(static_cast<const T*>(nullptr), [&](std::string_view name, auto) {
                if (!names.empty()) names += ", ";
                names += name;
            });
            ThrowJsonUnknownKey(path, key, names);
        });
    }
};

// Enumerations stored by name. Declare the table in the enumeration's own namespace, where
// argument-dependent lookup finds it:
//
//     enum class Color { Red, Blue };
//     inline constexpr std::pair<Color, std::string_view> kColorNames[] = {{Color::Red, "Red"},
//                                                                          {Color::Blue, "Blue"}};
//     constexpr const auto& OrnJsonEnumNames(const Color*) { return kColorNames; }
//
// Names are matched exactly; an unknown name is refused with the list of known ones, and a value
// missing from the table cannot be written.
template <class E>
concept JsonEnumType = std::is_enum_v<E> && requires(const E* p) {
    { std::begin(OrnJsonEnumNames(p))->first } -> std::convertible_to<E>;
    { std::begin(OrnJsonEnumNames(p))->second } -> std::convertible_to<std::string_view>;
};

template <JsonEnumType E>
struct JsonTraits<E> {
    static std::string_view Label() { return "value"; }
    static void Read(JsonIn in, E& out, const JsonPath& path) {
        if (in.Kind() != JsonKind::String) ThrowJsonMismatch(path, "a string", in);
        const std::string& text = in.AsString();
        std::string known;
        for (const auto& [value, name] : OrnJsonEnumNames(static_cast<const E*>(nullptr))) {
            if (std::string_view(name) == text) {
                out = value;
                return;
            }
            if (!known.empty()) known += ", ";
            known += name;
        }
        ThrowJsonUnknownName(path, text, known);
    }
    static void Write(JsonOut out, E value, const JsonPath& path) {
        for (const auto& [v, name] : OrnJsonEnumNames(static_cast<const E*>(nullptr))) {
            if (v == value) {
                out.String(name);
                return;
            }
        }
        ThrowJsonUnwritable(path, "an enumeration value without a name");
    }
};

// Reads a whole JSON text into `value`; members the text does not name keep their current values.
// Messages name places from `rootLabel` on ("Screen.width"); an empty label starts them at the
// first member ("screen.width"), for callers that name the file themselves.
template <class T>
void ReadJsonInto(std::string_view text, T& value, std::string_view rootLabel) {
    JsonDocument document(text);
    JsonTraits<T>::Read(document.Root(), value, JsonPath::Root(rootLabel));
}
template <class T>
void ReadJsonInto(std::string_view text, T& value) {
    ReadJsonInto(text, value, JsonTraits<T>::Label());
}

// Reads a whole JSON text as a new T. For a text that may be null, read a std::optional<T>.
template <class T>
T ReadJson(std::string_view text) {
    T value{};
    ReadJsonInto(text, value);
    return value;
}

// Compact with indent < 0, else pretty with that many spaces per level.
template <class T>
std::string WriteJson(const T& value, int indent = -1) {
    JsonBuilder builder;
    JsonTraits<T>::Write(builder.Root(), value, JsonPath::Root(JsonTraits<T>::Label()));
    return builder.Dump(indent);
}

}  // namespace engine
