/*
 * Checks how text cells from a config table turn into typed C++ values, one at a time and as whole
 * rows. Each row type lists its fields in ConfigFields, and ToObject pairs the cells with that
 * list by position. Fields are preset to values that differ from the expected result where a reset
 * must be visible. Malformed cells must throw ConfigValueError, while types that are not read end
 * up zero or empty.
 */
#include "shell/config/ConfigUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace Orn {
namespace {

using std::int16_t, std::int32_t, std::int64_t, std::uint8_t, std::uint32_t;

// Common is the zero value, so a reset field can be told from its Rare preset.
enum class Quality { Common, Rare };

struct Lang {
    static constexpr std::string_view kTypeFullName = "OrnHot.Lang";
    std::string key;
};

// Has no ConfigFields of its own, so a cell has nothing to fill in it.
struct Nested {
    int32_t x = 0;
};

// One field for each supported type, then three of unsupported types. Those three start as 99,
// Rare and {1}, so the test can see that conversion clears them.
struct EveryType {
    int64_t i64 = 0;
    int16_t i16 = 0;
    std::string text;
    double d = 0;
    DateTime when{};
    int32_t i32 = 0;
    uint8_t byte = 0;
    bool flag = false;
    float f = 0;
    std::vector<bool> flags;
    std::vector<float> floats;
    std::vector<std::string> texts;
    std::vector<int16_t> shorts;
    std::vector<uint8_t> bytes;
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::vector<int64_t> longs;
    ListArray list;
    ListListArray lists;
    uint32_t unsignedValue = 99;
    Quality quality = Quality::Rare;
    std::vector<uint32_t> unsignedArray{1};

    // The order here decides which cell a field gets, and FieldInfo uses the same indices. Adding
    // or moving an entry means changing kEveryTypeRow and the numeric indices in the tests below.
    static constexpr auto ConfigFields() {
        using R = EveryType;
        return std::tuple{ConfigField("i64", &R::i64),
                          ConfigField("i16", &R::i16),
                          ConfigField("text", &R::text),
                          ConfigField("d", &R::d),
                          ConfigField("when", &R::when),
                          ConfigField("i32", &R::i32),
                          ConfigField("byte", &R::byte),
                          ConfigField("flag", &R::flag),
                          ConfigField("f", &R::f),
                          ConfigField("flags", &R::flags),
                          ConfigField("floats", &R::floats),
                          ConfigField("texts", &R::texts),
                          ConfigField("shorts", &R::shorts),
                          ConfigField("bytes", &R::bytes),
                          ConfigField("doubles", &R::doubles),
                          ConfigField("ints", &R::ints),
                          ConfigField("longs", &R::longs),
                          ConfigField("list", &R::list),
                          ConfigField("lists", &R::lists),
                          ConfigField("unsignedValue", &R::unsignedValue),
                          ConfigField("quality", &R::quality),
                          ConfigField("unsignedArray", &R::unsignedArray)};
    }
};

// The title starts filled, so finding it empty proves that ToObject cleared it.
struct WithLang {
    int32_t id = 0;
    std::optional<Lang> title{Lang{"preset"}};
    static constexpr auto ConfigFields() {
        return std::tuple{ConfigField("id", &WithLang::id), ConfigField("title", &WithLang::title)};
    }
};

struct WithNested {
    Nested nested{7};
    static constexpr auto ConfigFields() { return std::tuple{ConfigField("nested", &WithNested::nested)}; }
};

// There are 22 cells for the 22 fields, in the same order. Cell 2 holds a ';' to show that a plain
// text is not split, and cell 7 mixes upper and lower case. The last three cells hold
// valid-looking numbers for types that are not read.
const std::vector<std::string> kEveryTypeRow = {
    "-9000000000", "-12",   "Sword of a;b", "2.5",       "2024-02-29 13:45:10",
    "42",          "255",   "tRuE",         "0.25",      "True;false",
    "1.5;-2",      "a;;b;", "1;-2",         "0;7",       "1e3",
    "3;4",         "5",     "1_2;3",        "5_6;7_8#9", "12345",
    "1",           "1;2"};

TEST(ConfigUtils, FillsEveryFieldTypeInDeclarationOrder) {
    const std::vector<std::string>& cells = kEveryTypeRow;
    const EveryType row = ConfigUtils::ToObject<EveryType>(cells);
    EXPECT_EQ(row.i64, -9000000000LL);
    EXPECT_EQ(row.i16, -12);
    EXPECT_EQ(row.text, "Sword of a;b");
    EXPECT_EQ(row.d, 2.5);
    using namespace std::chrono;
    // The date exists only in a leap year; the same day in 2023 is among the malformed cells.
    EXPECT_EQ(row.when, sys_days(2024y / February / 29) + 13h + 45min + 10s);
    EXPECT_EQ(row.i32, 42);
    EXPECT_EQ(row.byte, 255);
    EXPECT_TRUE(row.flag);
    EXPECT_EQ(row.f, 0.25f);
    EXPECT_EQ(row.flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(row.floats, (std::vector<float>{1.5f, -2.0f}));
    // Text arrays keep empty pieces, including the one after a trailing separator: "a;;b;" gives
    // four items.
    EXPECT_EQ(row.texts, (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(row.shorts, (std::vector<int16_t>{1, -2}));
    EXPECT_EQ(row.bytes, (std::vector<uint8_t>{0, 7}));
    EXPECT_EQ(row.doubles, (std::vector<double>{1000.0}));
    EXPECT_EQ(row.ints, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(row.longs, (std::vector<int64_t>{5}));
    EXPECT_EQ(row.list, (ListArray{{1, 2}, {3}}));
    // Three separators nest: '#' parts the groups, ';' the arrays in a group and '_' the numbers
    // in an array. So "5_6;7_8#9" is a group of two arrays followed by a group with the single
    // array {9}.
    EXPECT_EQ(row.lists, (ListListArray{{{5, 6}, {7, 8}}, {{9}}}));
    // Unsigned, enumeration and other array types are not read: zero or empty whatever the cell says.
    EXPECT_EQ(row.unsignedValue, 0u);
    EXPECT_EQ(row.quality, Quality::Common);
    EXPECT_TRUE(row.unsignedArray.empty());
}

TEST(ConfigUtils, ListAndArrayCells) {
    struct Case {
        CellText cell;
        ListArray list;
    };
    // An absent cell and an empty one both give an empty list, while "5", with no separator at
    // all, gives one array of one number.
    for (const Case& c :
         std::vector<Case>{{std::nullopt, {}}, {"", {}}, {"5", {{5}}}, {"1_2;3", {{1, 2}, {3}}}}) {
        SCOPED_TRACE(c.cell.value_or("<absent>"));
        EXPECT_EQ(ConfigUtils::GetListArray(c.cell), c.list);
    }
    EXPECT_EQ(ConfigUtils::GetListListArray("5_6;7_8#9"), (ListListArray{{{5, 6}, {7, 8}}, {{9}}}));
    EXPECT_EQ(ConfigUtils::GetListListArray("1_2;3#4"), (ListListArray{{{1, 2}, {3}}, {{4}}}));
    // An empty item is an empty array (the array rule), not an error; an empty group is an empty list.
    EXPECT_EQ(ConfigUtils::GetListListArray("1_2;#3"), (ListListArray{{{1, 2}, {}}, {{3}}}));
    EXPECT_EQ(ConfigUtils::GetListListArray("#3"), (ListListArray{{}, {{3}}}));
    EXPECT_TRUE(ConfigUtils::GetListListArray(std::nullopt).empty());
    EXPECT_TRUE(ConfigUtils::GetArray_int("", ';').empty());
    EXPECT_TRUE(ConfigUtils::GetArray_string(std::nullopt, ';').empty());
    // The trailing separator that adds an empty text here is an error for number arrays, because
    // an empty piece is not a number.
    EXPECT_EQ(ConfigUtils::GetArray_string("1;2;", ';'), (std::vector<std::string>{"1", "2", ""}));
    EXPECT_EQ(ConfigUtils::GetArray<int64_t>("7|8", '|'), (std::vector<int64_t>{7, 8}));
    // Spaces around a number are accepted.
    EXPECT_EQ(ConfigUtils::GetValue_int(" -3 "), -3);
}

// Malformed cells: each is an error naming the text, whatever the cell type.
TEST(ConfigUtils, MalformedCellsAreErrors) {
    // Each parse is wrapped in a function so that it runs, and throws, inside EXPECT_THROW below.
    // The range cases include values just past the limit: 256 for a Byte, whose maximum is 255,
    // and 2147483648 for an Int32, whose maximum is 2147483647.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"trailing ';' in Int32[]", [] { ConfigUtils::GetArray_int("1;2;", ';'); }},
        {"empty piece in Int32[]", [] { ConfigUtils::GetArray_int("1;;2", ';'); }},
        {"empty piece in Boolean[]", [] { ConfigUtils::GetArray_bool("True;", ';'); }},
        {"text in Single[]", [] { ConfigUtils::GetArray_float("1.5;x", ';'); }},
        {"Byte out of range", [] { ConfigUtils::GetArray_byte("256", ';'); }},
        {"negative Byte", [] { ConfigUtils::GetArray_byte("-1", ';'); }},
        {"Int16 out of range", [] { ConfigUtils::GetArray_short("40000", ';'); }},
        {"Int32 out of range", [] { ConfigUtils::GetValue_int("2147483648"); }},
        {"fraction in Int32", [] { ConfigUtils::GetValue_int("1.5"); }},
        {"hex in Int32", [] { ConfigUtils::GetValue_int("0x10"); }},
        {"empty Int32", [] { ConfigUtils::GetValue_int(""); }},
        {"double sign", [] { ConfigUtils::GetValue_int("+-1"); }},
        {"list item with text", [] { ConfigUtils::GetListArray("1_a;2"); }},
        {"list item with empty integer", [] { ConfigUtils::GetListArray("1__2"); }},
        {"Boolean word", [] { ConfigUtils::GetValue<bool>("yes"); }},
        {"date without day", [] { ConfigUtils::GetValue<DateTime>("2024-02"); }},
        {"impossible date", [] { ConfigUtils::GetValue<DateTime>("2023-02-29"); }},
        {"hour 24", [] { ConfigUtils::GetValue<DateTime>("2024-01-01 24:00"); }},
        {"date with trailing text", [] { ConfigUtils::GetValue<DateTime>("2024-01-01x"); }},
    };
    for (const auto& [name, parse] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(parse(), ConfigValueError);
    }
}

TEST(ConfigUtils, RowErrorsNameTheField) {
    std::vector<std::string> cells = kEveryTypeRow;
    // Index 5 is the cell of i32, the field name expected in the message.
    cells[5] = "forty";
    try {
        ConfigUtils::ToObject<EveryType>(cells);
        // Reached only if nothing was thrown; without it an accepted row would pass the test
        // silently.
        FAIL() << "accepted";
    } catch (const ConfigValueError& error) {
        EXPECT_NE(std::string(error.what()).find("i32"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("forty"), std::string::npos) << error.what();
    }
    // Fewer cells than fields fails at the first missing cell.
    try {
        // With 21 cells the first 21 fields convert and the last finds none. The cell must be
        // present even though its type is not read.
        ConfigUtils::ToObject<EveryType>(
            std::vector<std::string>(kEveryTypeRow.begin(), kEveryTypeRow.end() - 1));
        FAIL() << "accepted";
    } catch (const ConfigValueError& error) {
        EXPECT_NE(std::string(error.what()).find("unsignedArray"), std::string::npos) << error.what();
    }
}

TEST(ConfigUtils, LangFieldsStayEmptyWithoutInterpreter) {
    const std::vector<std::string> cells = {"3", "title_key"};
    {
        // The block ends this capture before the next begins, so the two calls are judged on
        // separate logs.
        engine::LogCapture log;
        const WithLang row = ConfigUtils::ToObject<WithLang>(cells);
        EXPECT_EQ(row.id, 3);
        EXPECT_FALSE(row.title.has_value());
        EXPECT_TRUE(log.Entries().empty());
    }
    engine::LogCapture log;
    const WithLang row = ConfigUtils::ToObjectWithEditor<WithLang>(cells);
    EXPECT_FALSE(row.title.has_value());
    // An ASSERT, because the next lines index the first entry.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
    EXPECT_EQ(log.Entries()[0].text, "Not Editro");

    const ObjectMetadata& metadata = ConfigUtils::Metadata<WithLang>();
    // Index 1 is title, the second entry in WithLang's ConfigFields. The optional wrapper does not
    // show in the type name.
    EXPECT_TRUE(metadata.FieldInfo[1].IsLang);
    EXPECT_EQ(metadata.FieldInfo[1].TypeName, "OrnHot.Lang");
}

TEST(ConfigUtils, NestedClassFieldIsReset) {
    // The preset 7 must be replaced by a default Nested, and the cell text is not treated as an
    // error.
    EXPECT_EQ(ConfigUtils::ToObject<WithNested>(std::vector<std::string>{"whatever"}).nested.x, 0);
}

// Indices 9, 17 and 18 are flags, list and lists. A list of arrays has its own flag and does not
// also count as an array.
TEST(ConfigUtils, FieldTableFlags) {
    const ObjectMetadata& every = ConfigUtils::Metadata<EveryType>();
    EXPECT_EQ(every.FieldInfo[9].TypeName, "Boolean[]");
    EXPECT_TRUE(every.FieldInfo[9].IsArray);
    EXPECT_TRUE(every.FieldInfo[17].IsListArray);
    EXPECT_FALSE(every.FieldInfo[17].IsArray);
    EXPECT_TRUE(every.FieldInfo[18].IsListListArray);
}

}  // namespace
}  // namespace Orn
