#pragma once
// ConfigUtils: turns one row of configuration cells (all text) into an object of a row class, and
// parses the array and list cell syntax on its own.
//
// Cell syntax (single-character separators, no escaping, quoting or trimming):
//   array cell           element (';' element)*                 "" or absent: empty array
//   list cell            item (';' item)*, item = int ('_' int)* "1_2;3" -> [[1, 2], [3]]
//   list-of-lists cell   group ('#' group)*, group = list cell  "1_2;3#4" -> [[[1, 2], [3]], [[4]]]
// Empty pieces are kept ("1;;2" has three pieces); an empty piece of a numeric or boolean array
// does not parse and is an error.
//
// A compiled row class lists its public fields in declaration order with a static ConfigFields():
//
//   struct ItemRow {
//       std::int32_t id = 0;
//       std::string name;
//       std::vector<float> speeds;
//       static constexpr auto ConfigFields() {
//           return std::tuple{Orn::ConfigField("id", &ItemRow::id), Orn::ConfigField("name", &ItemRow::name),
//                             Orn::ConfigField("speeds", &ItemRow::speeds)};
//       }
//   };
//   ItemRow row = Orn::ConfigUtils::ToObject<ItemRow>({"7", "Sword", "1.5;2"});
//
// Field types and the type names they are known by: Int64 (int64_t), Int16 (int16_t), String
// (std::string), Double (double), DateTime (Orn::DateTime), Int32 (int32_t), Byte (uint8_t),
// Boolean (bool), Single (float), the arrays of those eight as std::vector ("Int32[]", ...), the list
// of integer arrays std::vector<std::vector<int32_t>> and the list of lists of them
// std::vector<std::vector<std::vector<int32_t>>>. A type with `static constexpr std::string_view
// kTypeFullName` is known by that name; one whose simple name (after the last '.') is "Lang" is a
// localised-text field. Every other type (unsigned, enumerations, nested classes, other arrays) is
// left at its value-initialised state (zero, empty) whatever the cell says: that is no error.
//
// Failures are exceptions: ConfigValueError for a cell that does not parse (naming the cell and
// the type), for a row with fewer cells than fields; nothing is caught here. Main thread only: the
// field tables are cached without locking.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <variant>
#include <vector>

struct lua_State;
namespace engine::script {
class Domain;
class Ref;
}  // namespace engine::script

namespace Orn {

class ConfigValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
using ListArray = std::vector<std::vector<std::int32_t>>;
using ListListArray = std::vector<ListArray>;

// One cell: nullopt is an absent cell text (an SQL NULL), which parses like the empty text.
using CellText = std::optional<std::string_view>;

// A row of cells, viewed without copying; built from the common containers of texts.
class ConfigCells {
public:
    ConfigCells(const std::vector<std::string>& cells);                 // NOLINT: implicit by design
    ConfigCells(const std::vector<std::optional<std::string>>& cells);  // NOLINT
    ConfigCells(std::initializer_list<CellText> cells);                 // NOLINT; only within one call
    ConfigCells(std::span<const CellText> cells);                       // NOLINT

    std::size_t size() const { return count; }
    CellText operator[](std::size_t index) const { return at(index); }

private:
    std::function<CellText(std::size_t)> at;
    std::size_t count = 0;
};

// The value of one cell after parsing, by the field's type; monostate for "leave it empty".
using ConfigValue =
    std::variant<std::monostate, std::int64_t, std::int16_t, std::string, double, DateTime, std::int32_t,
                 std::uint8_t, bool, float, std::vector<bool>, std::vector<float>, std::vector<std::string>,
                 std::vector<std::int16_t>, std::vector<std::uint8_t>, std::vector<double>,
                 std::vector<std::int32_t>, std::vector<std::int64_t>, ListArray, ListListArray>;

struct ObjectFieldMetadata {
    std::string Name;
    bool IsArray = false;
    bool IsListArray = false;
    bool IsListListArray = false;
    // "Int32", "Single[]", ...; for a "Lang" field the type's full name.
    std::string TypeName;
    bool IsLang = false;
    // Stores a value into the field of a compiled instance (unset for interpreted classes).
    std::function<void(void* instance, ConfigValue&& value)> Set;
};

struct ObjectMetadata {
    std::vector<ObjectFieldMetadata> FieldInfo;
};

// Binds a row field to its name for ConfigFields().
template <class Row, class Member>
struct ConfigFieldRef {
    const char* name;
    Member Row::*member;
};
template <class Row, class Member>
constexpr ConfigFieldRef<Row, Member> ConfigField(const char* name, Member Row::*member) {
    return {name, member};
}

namespace config_detail {
template <class T>
std::string TypeNameOf();
template <class T>
ObjectFieldMetadata Describe(const char* name);
ObjectFieldMetadata Classify(std::string name, std::string typeName);
template <class Row>
ObjectMetadata BuildMetadata();
}  // namespace config_detail

class ConfigUtils {
public:
    static constexpr char16_t split_default = u';';
    static constexpr char16_t split_item = u'_';
    static constexpr char16_t split_item_multi = u'#';

    // Set only by RegisterInterpreterRedirection; nullptr before.
    static inline engine::script::Domain* appDomain = nullptr;

    template <class T>
    static T ToObject(const ConfigCells& args) {
        T row{};
        ReadValue(Metadata<T>(), &row, args, false);
        return row;
    }
    // The same in editor mode: a "Lang" field, which needs the interpreter, writes "Not Editro".
    template <class T>
    static T ToObjectWithEditor(const ConfigCells& args) {
        T row{};
        ReadValue(Metadata<T>(), &row, args, true);
        return row;
    }

    // The type's field table, built on its first use and kept for the life of the process.
    template <class T>
    static const ObjectMetadata& Metadata() {
        auto [it, added] = object_metadata.try_emplace(std::type_index(typeid(T)));
        if (added) it->second = config_detail::BuildMetadata<T>();
        return it->second;
    }

    // Interpreted row classes (hot-fix code): a class made by Class() lists its columns in order
    // as `__columns = { "id:Int32", "speeds:Single[]", "title:OrnHot.Lang" }` (name and type name
    // as above; a type whose simple name is "Lang" is an interpreted class constructed from the
    // cell text). The instance is created in `appDomain`; arrays and lists become sequences,
    // DateTime the seconds since 1970 (UTC). Raises std::logic_error before
    // RegisterInterpreterRedirection, std::runtime_error for a class the domain does not have.
    static engine::script::Ref ToObject(std::string_view typeFullName, const ConfigCells& args);
    // Stores the domain and serves hot-fix calls of Orn.ConfigUtils.ToObject(class, cells) with
    // ILToObject. Hot-fix code calls it (Orn.ConfigUtils.RegisterInterpreterRedirection()); the
    // shell never does.
    static void RegisterInterpreterRedirection(engine::script::Domain& appdomain);
    // The redirection handler: (class table, sequence of cell texts) -> new interpreted instance.
    static int ILToObject(lua_State* L);
    // Binds Orn.ConfigUtils for hot-fix code: the parsers, ToObject (an error until the
    // redirection is registered) and RegisterInterpreterRedirection.
    static void Bind(engine::script::Domain& appdomain);

    // Conversions of one text ("general type conversion"): numbers in decimal notation, bool as
    // "True"/"False" in any letter case, texts as they are.
    template <class T>
    static T GetValue(std::string_view str);
    static std::int32_t GetValue_int(std::string_view str);

    template <class T>
    static std::vector<T> GetArray(CellText str, char separator);
    static std::vector<std::uint8_t> GetArray_byte(CellText str, char separator);
    static std::vector<std::int16_t> GetArray_short(CellText str, char separator);
    static std::vector<std::int32_t> GetArray_int(CellText str, char separator);
    static std::vector<std::int64_t> GetArray_long(CellText str, char separator);
    static std::vector<float> GetArray_float(CellText str, char separator);
    static std::vector<double> GetArray_double(CellText str, char separator);
    static std::vector<bool> GetArray_bool(CellText str, char separator);
    static std::vector<std::string> GetArray_string(CellText str, char separator);

    static ListArray GetListArray(CellText str);
    static ListListArray GetListListArray(CellText str);

    // The value of one cell for a field, as the row reader computes it (without a domain; a "Lang"
    // field gives monostate).
    static ConfigValue ParseCell(const ObjectFieldMetadata& field, CellText cell);

    // Splits at every separator, keeping empty pieces; an absent or empty text has no pieces.
    static std::vector<std::string_view> Split(CellText str, char separator);

private:
    static void ReadValue(const ObjectMetadata& metadata, void* instance, const ConfigCells& args,
                          bool isEditor);
    static engine::script::Ref ReadInterpreted(engine::script::Domain& domain, std::string_view typeFullName,
                                               const ConfigCells& args);
    static const ObjectMetadata& InterpretedMetadata(engine::script::Domain& domain,
                                                     std::string_view typeFullName);
    static inline std::map<std::string, ObjectMetadata, std::less<>> interpreted_metadata;

    static inline std::map<std::type_index, ObjectMetadata> object_metadata;
};

template <class T>
std::vector<T> ConfigUtils::GetArray(CellText str, char separator) {
    std::vector<T> values;
    for (std::string_view piece : Split(str, separator)) values.push_back(GetValue<T>(piece));
    return values;
}

// ---- implementation details of the templates ----

namespace config_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// A Lang field is normally held as an optional or shared pointer: its type is the held type.
template <class T>
struct Held {
    using type = T;
};
template <class T>
struct Held<std::optional<T>> {
    using type = T;
};
template <class T>
struct Held<std::shared_ptr<T>> {
    using type = T;
};

template <class T>
concept HasTypeFullName = requires {
    { T::kTypeFullName } -> std::convertible_to<std::string_view>;
};

template <class T>
std::string TypeNameOf() {
    using std::int16_t, std::int32_t, std::int64_t, std::uint8_t;
    if constexpr (HasTypeFullName<typename Held<T>::type>)
        return std::string(Held<T>::type::kTypeFullName);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "Int64";
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return "Int16";
    else if constexpr (std::is_same_v<T, std::string>)
        return "String";
    else if constexpr (std::is_same_v<T, double>)
        return "Double";
    else if constexpr (std::is_same_v<T, DateTime>)
        return "DateTime";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "Int32";
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return "Byte";
    else if constexpr (std::is_same_v<T, bool>)
        return "Boolean";
    else if constexpr (std::is_same_v<T, float>)
        return "Single";
    else if constexpr (std::is_same_v<T, ListArray>)
        return "List`1";
    else if constexpr (std::is_same_v<T, ListListArray>)
        return "List`1";
    else if constexpr (IsVector<T>::value)
        return TypeNameOf<typename T::value_type>() + "[]";
    else
        return "?";  // unknown: left empty
}

template <class T>
ObjectFieldMetadata Describe(const char* name) {
    ObjectFieldMetadata field = Classify(name, TypeNameOf<T>());
    field.IsListArray = std::is_same_v<T, ListArray>;
    field.IsListListArray = std::is_same_v<T, ListListArray>;
    field.IsArray = IsVector<T>::value && !field.IsListArray && !field.IsListListArray;
    return field;
}

template <class T, class Variant>
struct IsAlternative;
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};

template <class Row, class Member>
ObjectFieldMetadata DescribeMember(const ConfigFieldRef<Row, Member>& ref) {
    ObjectFieldMetadata field = Describe<Member>(ref.name);
    field.Set = [member = ref.member](void* instance, ConfigValue&& value) {
        Member& target = static_cast<Row*>(instance)->*member;
        if constexpr (IsAlternative<Member, ConfigValue>::value) {
            if (auto* exact = std::get_if<Member>(&value)) {
                target = std::move(*exact);
                return;
            }
        }
        // Unrecognised types and "Lang" fields without an interpreter: zero or empty.
        target = Member{};
    };
    return field;
}

template <class Row>
ObjectMetadata BuildMetadata() {
    ObjectMetadata metadata;
    std::apply([&](const auto&... refs) { (metadata.FieldInfo.push_back(DescribeMember(refs)), ...); },
               Row::ConfigFields());
    return metadata;
}

}  // namespace config_detail

}  // namespace Orn
