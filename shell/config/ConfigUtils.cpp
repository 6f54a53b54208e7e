/*
 * Converts the text cells of a configuration row into typed values and stores them in an object's
 * fields. ReadValue pairs fields and cells by position, ParseCell chooses a parser from the
 * field's flags and type name, and the GetValue specialisations and Split-based list readers do
 * the conversion. Text that does not parse raises ConfigValueError, to which ReadValue adds the
 * field name and cell index. The parsers share no state, but they work on views, so the cell texts
 * must stay alive during the call.
 */
#include "shell/config/ConfigUtils.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "shell/app/CLog.h"

namespace Orn {
namespace {

// The result is a view into the same text, and a text of blanks only becomes empty.
std::string_view TrimSpace(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Being noreturn, it can stand as the last statement of a function that returns a value, as in
// ParseBool.
[[noreturn]] void NotValid(std::string_view text, std::string_view typeName) {
    throw ConfigValueError(fmt::format("\"{}\" is not a valid {}", text, typeName));
}

// Decimal integers with an optional sign and surrounding blanks, as the platform's integer parse
// accepts them; out of range is an error, not a wrap-around.
// A leading '+' is dropped; what remains may start with '-' only if there was none.
std::string_view WithoutPlus(std::string_view text, std::string_view original, std::string_view typeName) {
    // std::from_chars accepts a leading '-' but no '+', so the plus has to go before the number is
    // parsed. `original` is only quoted in the error, so the message shows the cell as it was
    // written.
    std::string_view digits = TrimSpace(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        // Without this test "+-5" would lose its plus and parse as -5.
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) NotValid(original, typeName);
    }
    // Catches the empty text, blanks only and a lone "+".
    if (digits.empty()) NotValid(original, typeName);
    return digits;
}

template <class T>
T ParseInteger(std::string_view text, std::string_view typeName) {
    const std::string_view digits = WithoutPlus(text, text, typeName);
    // Parses in the widest signed type and narrows afterwards, so that "300" or "-1" for a Byte is
    // reported as out of range rather than wrapped. T must therefore have limits that fit into
    // long long.
    long long wide = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
    // from_chars stops at the first character it cannot use, so "12abc" parses as 12 with `end`
    // short of the text's end; comparing `end` refuses it.
    if (error != std::errc{} || end != digits.data() + digits.size()) NotValid(text, typeName);
    if (wide < static_cast<long long>(std::numeric_limits<T>::min()) ||
        wide > static_cast<long long>(std::numeric_limits<T>::max()))
        throw ConfigValueError(fmt::format("\"{}\" is out of the range of {}", text, typeName));
    return static_cast<T>(wide);
}

template <class T>
T ParseFloating(std::string_view text, std::string_view typeName) {
    const std::string_view digits = WithoutPlus(text, text, typeName);
    T value{};
    // from_chars ignores the locale: the decimal separator is '.' on every machine. Exponents such
    // as "1e3" are accepted.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Has to come before the general error test, which would report the same text as not valid.
    // "1e39" lands here for a float but parses as a double.
    if (error == std::errc::result_out_of_range)
        throw ConfigValueError(fmt::format("\"{}\" is out of the range of {}", text, typeName));
    if (error != std::errc{} || end != digits.data() + digits.size()) NotValid(text, typeName);
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Accepts the two words in any case and with blanks around them, such as " TRUE "; "1", "0" and
// the empty text are errors.
bool ParseBool(std::string_view text) {
    const std::string_view word = TrimSpace(text);
    if (EqualsIgnoringCase(word, "True")) return true;
    if (EqualsIgnoringCase(word, "False")) return false;
    NotValid(text, "Boolean");
}

// Fixed-width fields of a date-time text: returns false unless `count` digits are there.
bool TakeDigits(std::string_view& text, int count, int& value) {
    // The text is shortened only after all digits were found, so a failed call leaves it as it
    // was; `value` may by then hold a partial number.
    if (text.size() < static_cast<std::size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}
// Takes one character if it is in `allowed`. On false nothing is consumed, which lets
// ParseDateTime use it to probe for optional parts.
bool TakeChar(std::string_view& text, std::string_view allowed) {
    if (text.empty() || allowed.find(text.front()) == std::string_view::npos) return false;
    text.remove_prefix(1);
    return true;
}

// "yyyy-MM-dd" or "yyyy/MM/dd", optionally followed by ' ' or 'T' and "HH:mm", ":ss", ".fraction"
// and a final 'Z' (all times are taken as UTC).
DateTime ParseDateTime(std::string_view text) {
    std::string_view rest = TrimSpace(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;
    // `rest` shrinks with each part taken, and the && chain stops at the first part that does not
    // match, leaving `ok` false for the check at the end.
    bool ok = TakeDigits(rest, 4, year) && TakeChar(rest, "-/") && TakeDigits(rest, 2, month) &&
              TakeChar(rest, "-/") && TakeDigits(rest, 2, day);
    if (ok && TakeChar(rest, " T")) {
        ok = TakeDigits(rest, 2, hour) && TakeChar(rest, ":") && TakeDigits(rest, 2, minute);
        if (ok && TakeChar(rest, ":")) {
            ok = TakeDigits(rest, 2, second);
            if (ok && TakeChar(rest, ".")) {
                int digits = 0;
                while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) {
                    // Digits after the sixth are consumed but dropped, so ".1234567" gives 123456
                    // microseconds, cut and not rounded.
                    if (digits < 6) micros = micros * 10 + (rest.front() - '0');
                    ++digits;
                    rest.remove_prefix(1);
                }
                // A point with no digits after it is an error.
                ok = digits > 0;
                // Scales a short fraction up to microseconds: ".5" gives 5, then five rounds make
                // it 500000.
                for (int i = digits; i < 6; ++i) micros *= 10;
            }
        }
        // The result is ignored because the 'Z' is optional. It is taken only after a time; in
        // "2024-05-01Z" it stays in `rest` and the text is refused.
        if (ok) TakeChar(rest, "Z");
    }
    // Building an impossible date is harmless; date.ok() below refuses it, for example 2023-02-29.
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    // Text left over in `rest` is an error as well, so nothing may follow the parts that were
    // recognised. A leap second written as 60 is refused.
    if (!ok || !rest.empty() || !date.ok() || hour > 23 || minute > 59 || second > 59)
        NotValid(text, "DateTime");
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second) + std::chrono::microseconds(micros);
}

// "Game.Lang" gives "Lang"; a name without a dot is returned whole.
std::string_view SimpleName(std::string_view typeName) {
    const auto dot = typeName.rfind('.');
    return dot == std::string_view::npos ? typeName : typeName.substr(dot + 1);
}

}  // namespace

// Keeps a reference to the caller's vector and copies no text, so the vector must outlive this
// object and stay unchanged. `at` does not check its index; ReadValue compares with size() first.
ConfigCells::ConfigCells(const std::vector<std::string>& cells)
    : at([&cells](std::size_t i) { return CellText(cells[i]); }), count(cells.size()) {}
// An empty optional stays an absent cell, distinct from a cell with empty text.
ConfigCells::ConfigCells(const std::vector<std::optional<std::string>>& cells)
    : at([&cells](std::size_t i) { return cells[i] ? CellText(*cells[i]) : CellText(); }),
      count(cells.size()) {}
// The array behind a braced list lives only until the end of the full expression, so this form
// suits an argument written directly in a call, not a ConfigCells kept in a variable.
ConfigCells::ConfigCells(std::initializer_list<CellText> cells)
    : ConfigCells(std::span<const CellText>(cells.begin(), cells.size())) {}
// The span is captured by value, but its elements still belong to the caller and must outlive this
// object.
ConfigCells::ConfigCells(std::span<const CellText> cells)
    : at([cells](std::size_t i) { return cells[i]; }), count(cells.size()) {}

// In these specialisations the type name passed on serves only the error text; the template
// argument decides the range.
template <>
std::int64_t ConfigUtils::GetValue<std::int64_t>(std::string_view str) {
    return ParseInteger<std::int64_t>(str, "Int64");
}
template <>
std::int32_t ConfigUtils::GetValue<std::int32_t>(std::string_view str) {
    return ParseInteger<std::int32_t>(str, "Int32");
}
template <>
std::int16_t ConfigUtils::GetValue<std::int16_t>(std::string_view str) {
    return ParseInteger<std::int16_t>(str, "Int16");
}
template <>
std::uint8_t ConfigUtils::GetValue<std::uint8_t>(std::string_view str) {
    return ParseInteger<std::uint8_t>(str, "Byte");
}
template <>
double ConfigUtils::GetValue<double>(std::string_view str) {
    return ParseFloating<double>(str, "Double");
}
template <>
float ConfigUtils::GetValue<float>(std::string_view str) {
    return ParseFloating<float>(str, "Single");
}
template <>
bool ConfigUtils::GetValue<bool>(std::string_view str) {
    return ParseBool(str);
}
// Texts are taken as they are: blanks at the ends, which the other specialisations trim, are kept.
template <>
std::string ConfigUtils::GetValue<std::string>(std::string_view str) {
    return std::string(str);
}
template <>
DateTime ConfigUtils::GetValue<DateTime>(std::string_view str) {
    return ParseDateTime(str);
}

std::int32_t ConfigUtils::GetValue_int(std::string_view str) {
    return GetValue<std::int32_t>(str);
}

// An absent or empty text gives no pieces at all, whereas empty pieces inside a text are kept:
// with ',' the text "1,,2" gives "1", "" and "2", and "1," ends with an empty piece. The pieces
// are views into the caller's text and must not outlive it.
std::vector<std::string_view> ConfigUtils::Split(CellText str, char separator) {
    std::vector<std::string_view> pieces;
    if (!str || str->empty()) return pieces;
    std::string_view rest = *str;
    for (;;) {
        const auto at = rest.find(separator);
        // For the last piece `at` is npos, and substr then returns all that is left.
        pieces.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    return pieces;
}

// This and the following wrappers fix the element type of GetArray under a plain name; ParseCell
// picks among them by the field's type name.
std::vector<std::uint8_t> ConfigUtils::GetArray_byte(CellText str, char separator) {
    return GetArray<std::uint8_t>(str, separator);
}
std::vector<std::int16_t> ConfigUtils::GetArray_short(CellText str, char separator) {
    return GetArray<std::int16_t>(str, separator);
}
std::vector<std::int32_t> ConfigUtils::GetArray_int(CellText str, char separator) {
    return GetArray<std::int32_t>(str, separator);
}
std::vector<std::int64_t> ConfigUtils::GetArray_long(CellText str, char separator) {
    return GetArray<std::int64_t>(str, separator);
}
std::vector<float> ConfigUtils::GetArray_float(CellText str, char separator) {
    return GetArray<float>(str, separator);
}
std::vector<double> ConfigUtils::GetArray_double(CellText str, char separator) {
    return GetArray<double>(str, separator);
}
std::vector<bool> ConfigUtils::GetArray_bool(CellText str, char separator) {
    return GetArray<bool>(str, separator);
}
std::vector<std::string> ConfigUtils::GetArray_string(CellText str, char separator) {
    return GetArray<std::string>(str, separator);
}

// Two levels: split_default separates the inner arrays and split_item the numbers within one. An
// absent or empty cell gives an empty list.
ListArray ConfigUtils::GetListArray(CellText str) {
    ListArray list;
    for (std::string_view item : Split(str, static_cast<char>(split_default)))
        list.push_back(GetArray<std::int32_t>(item, static_cast<char>(split_item)));
    return list;
}

// Adds a level above GetListArray: split_item_multi separates the groups, and each group is then
// cut in the same way.
ListListArray ConfigUtils::GetListListArray(CellText str) {
    ListListArray lists;
    for (std::string_view group : Split(str, static_cast<char>(split_item_multi))) {
        // The inner list is added before its group is split, so an empty group still takes its
        // place as an empty list and later groups keep their index. The reference holds because
        // `lists` does not grow within the inner loop.
        ListArray& list = lists.emplace_back();
        for (std::string_view item : Split(group, static_cast<char>(split_default)))
            list.push_back(GetArray<std::int32_t>(item, static_cast<char>(split_item)));
    }
    return lists;
}

// Derives the flags from the type name, which is moved into the field last because both tests
// still read it. "Lang[]" counts as an array and not as a Lang, since the whole simple name is
// compared. The list flags are not set here.
ObjectFieldMetadata config_detail::Classify(std::string name, std::string typeName) {
    ObjectFieldMetadata field;
    field.Name = std::move(name);
    field.IsLang = SimpleName(typeName) == "Lang";
    field.IsArray = typeName.ends_with("[]");
    field.TypeName = std::move(typeName);
    return field;
}

// The flags are tested before the type name, list of lists first, so a field with a list flag is
// read as a list whatever its TypeName says. A Lang field or a type name not named here gives a
// default ConfigValue without its cell being parsed. A new type needs its branch here as well as a
// GetValue specialisation.
ConfigValue ConfigUtils::ParseCell(const ObjectFieldMetadata& field, CellText cell) {
    constexpr char sep = static_cast<char>(split_default);
    if (field.IsListListArray) return GetListListArray(cell);
    if (field.IsListArray) return GetListArray(cell);
    if (field.IsLang) return {};
    const std::string& type = field.TypeName;
    if (field.IsArray) {
        if (type == "Boolean[]") return GetArray_bool(cell, sep);
        if (type == "Single[]") return GetArray_float(cell, sep);
        if (type == "String[]") return GetArray_string(cell, sep);
        if (type == "Int16[]") return GetArray_short(cell, sep);
        if (type == "Byte[]") return GetArray_byte(cell, sep);
        if (type == "Double[]") return GetArray_double(cell, sep);
        if (type == "Int32[]") return GetArray_int(cell, sep);
        if (type == "Int64[]") return GetArray_long(cell, sep);
        return {};
    }
    // An absent scalar cell parses as the empty text: an error for numbers, "" for texts.
    const std::string_view text = cell.value_or(std::string_view());
    if (type == "Int64") return GetValue<std::int64_t>(text);
    if (type == "Int16") return GetValue<std::int16_t>(text);
    if (type == "String") return std::string(text);
    if (type == "Double") return GetValue<double>(text);
    if (type == "DateTime") return GetValue<DateTime>(text);
    if (type == "Int32") return GetValue<std::int32_t>(text);
    if (type == "Byte") return GetValue<std::uint8_t>(text);
    if (type == "Boolean") return GetValue<bool>(text);
    if (type == "Single") return GetValue<float>(text);
    return {};
}

// Cell j belongs to field j, so the order of FieldInfo must match the columns; cells beyond the
// last field are ignored. Fields are set one at a time, so when a cell fails, those before it
// already have their new values.
void ConfigUtils::ReadValue(const ObjectMetadata& metadata, void* instance, const ConfigCells& args,
                            bool isEditor) {
    for (std::size_t j = 0; j < metadata.FieldInfo.size(); ++j) {
        const ObjectFieldMetadata& field = metadata.FieldInfo[j];
        if (j >= args.size())
            throw ConfigValueError(
                fmt::format("The row has {} cells: field {} ({}) has none", args.size(), field.Name, j));
        ConfigValue value;
        try {
            value = ParseCell(field, args[j]);
        } catch (const ConfigValueError& error) {
            // Rethrows with the position added, for example: Field Level (cell 3): "x" is not a
            // valid Int32.
            throw ConfigValueError(fmt::format("Field {} (cell {}): {}", field.Name, j, error.what()));
        }
        if (field.IsLang && isEditor) CLog::Error("Not Editro");
        // Runs for Lang fields too, which receive the default ConfigValue from ParseCell.
        field.Set(instance, std::move(value));
    }
}

}  // namespace Orn
