/*
 * Drives ReadJson and WriteJson through small records declared in the fixture namespace and checks
 * both the values and the exact error texts. The records differ in one trait at a time: lenient or
 * strict about unknown keys, enumerations stored by name, optionals, lists, maps and fixed arrays.
 * Reading tests start from JSON text and inspect members; writing tests compare the whole output
 * string, so member order and number format count too. Error tests rely on the path in the
 * message, such as Sample.Items[1].Count, to prove that the failing member is found at depth. The
 * tests share no mutable state and can run in any order.
 */
#include "engine/serialize/JsonMapper.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixture {

// Serves as a plain member, a list element and an optional's content, so the same lenient record
// is read at several depths.
struct Inner {
    std::string Name;
    int Count = 0;
};
ORN_JSON_RECORD(Inner, Name, Count)

struct Sample {
    // The defaults 7 here and "default" for S are not what value-initialisation gives, so a test
    // can tell a kept default from a member that was reset.
    std::int32_t I32 = 7;
    std::uint64_t U64 = 0;
    std::int64_t I64 = 0;
    std::uint8_t U8 = 0;
    float F = 0;
    double D = 0;
    bool B = false;
    std::string S = "default";
    std::optional<std::string> Opt;
    Inner Child;
    std::vector<Inner> Items;
    std::list<int> Numbers;
    std::optional<Inner> MaybeChild;
};
// The names stand in declaration order, and the write test expects its output in that order;
// moving one here means changing the expected text there.
ORN_JSON_RECORD(Sample, I32, U64, I64, U8, F, D, B, S, Opt, Child, Items, Numbers, MaybeChild)

enum class Color { Red, DarkBlue, Unnamed };
// Unnamed is left out of the table, which makes it an enumerator that can be neither read nor
// written. The table's order is also the order of the "known: Red, DarkBlue" list in error
// messages.
inline constexpr std::pair<Color, std::string_view> kColorNames[] = {{Color::Red, "Red"},
                                                                     {Color::DarkBlue, "DarkBlue"}};
// The pointer only carries the enumeration's type for overload resolution and its value is never
// read. Returning a reference keeps the array's size in the type, and the table has static
// storage, so the reference stays valid.
constexpr const auto& OrnJsonEnumNames(const Color*) {
    return kColorNames;
}

struct Paint {
    // DarkBlue is not the zero enumerator, so a default that was lost would show up as Red.
    Color Main = Color::DarkBlue;
    std::vector<Color> Others;
    std::optional<Color> Accent;
};
ORN_JSON_RECORD(Paint, Main, Others, Accent)

struct Setting {
    std::string Key;
    // The length is part of the format: [1, 5] is accepted, while [1] is refused with "expected an
    // array of 2 values, found 1".
    std::array<int, 2> Range{};
};
ORN_JSON_STRICT_RECORD(Setting, Key, Range)

struct OwnFile {
    int Version = 0;
    std::vector<Setting> Settings;
    // Keys here are data and not member names, so the strict record does not refuse them. They do
    // join the error path, as in OwnFile.Weights.a.
    std::map<std::string, double> Weights;
    Inner Lenient;  // a record of a foreign format inside ours keeps skipping unknown keys
};
ORN_JSON_STRICT_RECORD(OwnFile, Version, Settings, Weights, Lenient)

}  // namespace fixture

namespace {

using engine::JsonError;
using engine::ReadJson;
using engine::WriteJson;
using fixture::Sample;

// Only JsonError is caught; an exception of another type escapes and fails the test. Accepted
// input gives "(no error)", which contains none of the expected messages.
std::string ErrorOf(std::string_view text) {
    try {
        ReadJson<Sample>(text);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(JsonMapper, FillsMembersByExactNameAndKeepsDefaultsOfMissingKeys) {
    // U64, I64 and U8 sit exactly on a limit of their type: 2^64-1, -2^63 and 2^8-1. D is given as
    // the integer 2 to show that a floating member takes one.
    const Sample s = ReadJson<Sample>(R"({
        "U64": 18446744073709551615, "I64": -9223372036854775808, "U8": 255,
        "F": 1.5, "D": 2, "B": true, "Opt": "x", "unknown": {"deep": [1, 2]}, "i32": "ignored",
        "Child": {"Name": "c", "Count": 3, "Extra": null},
        "Items": [{"Name": "a"}, {"Count": -1}], "Numbers": [1, 2, 3], "MaybeChild": null})");
    EXPECT_EQ(s.I32, 7);  // "i32" differs in case and is skipped
    EXPECT_EQ(s.U64, UINT64_MAX);
    EXPECT_EQ(s.I64, INT64_MIN);
    EXPECT_EQ(s.U8, 255);
    EXPECT_FLOAT_EQ(s.F, 1.5f);
    EXPECT_DOUBLE_EQ(s.D, 2.0);
    EXPECT_TRUE(s.B);
    EXPECT_EQ(s.S, "default");
    EXPECT_EQ(s.Opt, "x");
    EXPECT_EQ(s.Child.Name, "c");
    EXPECT_EQ(s.Child.Count, 3);
    ASSERT_EQ(s.Items.size(), 2u);
    EXPECT_EQ(s.Items[0].Name, "a");
    // The element had no Count key, so each list element starts from the record's own defaults.
    EXPECT_EQ(s.Items[0].Count, 0);
    EXPECT_EQ(s.Items[1].Count, -1);
    EXPECT_EQ(s.Numbers, (std::list<int>{1, 2, 3}));
    EXPECT_FALSE(s.MaybeChild.has_value());
}

TEST(JsonMapper, RejectsWrongTypesAndRangesNamingTheMember) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Integers are judged by spelling as well as value: 1.0 and 1e2 are whole numbers but are
    // refused. The range rows go one past the limit, such as 2147483648 = 2^31, and 1e39 fits a
    // double but not a float. The last four rows fail as JSON before any member is reached, the
    // final one because the byte 0xFF cannot occur in UTF-8.
    const Case cases[] = {
        {R"({"I32": 1.0})", "Sample.I32: expected a signed 32-bit integer, found a number with a fraction"},
        {R"({"I32": 1e2})", "Sample.I32: expected a signed 32-bit integer"},
        {R"({"I32": "1"})", "Sample.I32: expected a signed 32-bit integer, found a string"},
        {R"({"I32": true})", "Sample.I32: expected a signed 32-bit integer, found a boolean"},
        {R"({"I32": 2147483648})", "Sample.I32: value out of range for a signed 32-bit integer"},
        {R"({"I32": -2147483649})", "Sample.I32: value out of range"},
        {R"({"U64": -1})", "Sample.U64: value out of range for an unsigned 64-bit integer"},
        {R"({"I64": 9223372036854775808})", "Sample.I64: value out of range"},
        {R"({"U8": 256})", "Sample.U8: value out of range for an unsigned 8-bit integer"},
        {R"({"F": 1e39})", "Sample.F: value out of range"},
        {R"({"F": "1.5"})", "Sample.F: expected a number, found a string"},
        {R"({"B": 1})", "Sample.B: expected true or false, found an integer"},
        {R"({"B": "true"})", "Sample.B: expected true or false, found a string"},
        {R"({"S": null})", "Sample.S: expected a string, found null"},
        {R"({"S": 5})", "Sample.S: expected a string, found an integer"},
        {R"({"Opt": 5})", "Sample.Opt: expected a string"},
        {R"({"Child": []})", "Sample.Child: expected an object, found an array"},
        {R"({"Items": [{}, {"Count": "x"}]})", "Sample.Items[1].Count: expected a signed 32-bit integer"},
        {R"({"Items": {}})", "Sample.Items: expected an array, found an object"},
        {R"({"Numbers": [1, null]})", "Sample.Numbers[1]: expected a signed 32-bit integer, found null"},
        {R"([])", "Sample: expected an object, found an array"},
        {R"(null)", "Sample: expected an object, found null"},
        {R"({"I32": 1)", "invalid JSON"},
        {R"({"I32": 1} x)", "invalid JSON"},
        {"", "invalid JSON"},
        {"{\"S\": \"\xff\"}", "invalid JSON"},
    };
    for (const Case& c : cases) {
        // A substring match lets a row give just the start of a message where the rest adds
        // nothing.
        EXPECT_NE(ErrorOf(c.text).find(c.message), std::string::npos)
            << c.text << " gave: " << ErrorOf(c.text);
    }
}

TEST(JsonMapper, NullTextYieldsNoRecordThroughOptional) {
    EXPECT_FALSE(ReadJson<std::optional<Sample>>("null").has_value());
    const auto s = ReadJson<std::optional<Sample>>(R"({"I32": 3})");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->I32, 3);
    EXPECT_EQ(s->S, "default");  // defaults survive inside an optional too
}

TEST(JsonMapper, ReadsArraysOfRecordsAtTheTop) {
    const auto items = ReadJson<std::vector<fixture::Inner>>(R"([{"Name": "a"}, {"Name": "b", "Count": 2}])");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Name, "b");
    EXPECT_EQ(items[1].Count, 2);
}

TEST(JsonMapper, WritesMembersInDeclarationOrderAndReadsBack) {
    Sample s;
    s.I32 = -5;
    s.U64 = UINT64_MAX;
    // 0.25 is exact in binary, so the expected text needs no rounding.
    s.F = 0.25f;
    s.B = true;
    s.S = "q\"uote";
    s.Child = {"c", 1};
    s.Items = {{"a", 2}};
    s.MaybeChild = fixture::Inner{"m", 9};
    const std::string text = WriteJson(s);
    EXPECT_EQ(text,
              R"({"I32":-5,"U64":18446744073709551615,"I64":0,"U8":0,"F":0.25,"D":0.0,"B":true,)"
              R"("S":"q\"uote","Opt":null,"Child":{"Name":"c","Count":1},"Items":[{"Name":"a","Count":2}],)"
              R"("Numbers":[],"MaybeChild":{"Name":"m","Count":9}})");

    const Sample back = ReadJson<Sample>(text);
    // Sample has no operator==, so the round trip is compared by writing the second record again.
    EXPECT_EQ(WriteJson(back), text);
}

TEST(JsonMapper, EnumerationsWithANameTableAreStoredByName) {
    using fixture::Color;
    using fixture::Paint;
    const Paint p = ReadJson<Paint>(R"({"Others": ["Red", "DarkBlue"], "Accent": "Red"})");
    EXPECT_EQ(p.Main, Color::DarkBlue);  // missing: the default stays
    EXPECT_EQ(p.Others, (std::vector<Color>{Color::Red, Color::DarkBlue}));
    EXPECT_EQ(p.Accent, Color::Red);
    EXPECT_EQ(WriteJson(p), R"({"Main":"DarkBlue","Others":["Red","DarkBlue"],"Accent":"Red"})");

    const std::pair<const char*, const char*> bad[] = {
        {R"({"Main": "red"})", R"(Paint.Main: unknown value "red" (known: Red, DarkBlue))"},
        {R"({"Main": "Unnamed"})", R"(Paint.Main: unknown value "Unnamed" (known: Red, DarkBlue))"},
        {R"({"Others": ["Red", 1]})", "Paint.Others[1]: expected a string, found an integer"},
        {R"({"Main": null})", "Paint.Main: expected a string, found null"},
    };
    for (const auto& [text, message] : bad) {
        try {
            ReadJson<Paint>(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const JsonError& e) {
            // The whole message is compared, so the list of known names is checked as well. Names
            // are case-sensitive: "red" does not match "Red".
            EXPECT_STREQ(e.what(), message);
        }
    }

    Paint unnamed;
    unnamed.Others = {Color::Unnamed};
    try {
        WriteJson(unnamed);
        ADD_FAILURE() << "wrote a value without a name";
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "Paint.Others[0]: cannot write an enumeration value without a name");
    }
}

TEST(JsonMapper, RefusesToWriteWhatCannotBeReadBack) {
    Sample nan;
    nan.D = std::nan("");
    // EXPECT_THROW checks just the type, so the inner try compares the message and rethrows;
    // without the rethrow the outer check would see no exception.
    EXPECT_THROW(
        {
            try {
                WriteJson(nan);
            } catch (const JsonError& e) {
                EXPECT_STREQ(e.what(), "Sample.D: cannot write a non-finite number");
                throw;
            }
        },
        JsonError);

    Sample badText;
    badText.S = "\xff";
    EXPECT_THROW(WriteJson(badText), JsonError);
}

TEST(JsonMapper, StrictRecordsRefuseUnknownKeysAndReadMapsAndFixedArrays) {
    // The weights come as b, a and are written back as a, b, because std::map keeps its keys
    // sorted.
    const auto file =
        ReadJson<fixture::OwnFile>(R"({"Version": 2, "Settings": [{"Key": "k", "Range": [1, 5]}],
        "Weights": {"b": 0.5, "a": 2}, "Lenient": {"Name": "n", "Extra": true}})");
    EXPECT_EQ(file.Version, 2);
    ASSERT_EQ(file.Settings.size(), 1u);
    EXPECT_EQ(file.Settings[0].Range, (std::array<int, 2>{1, 5}));
    EXPECT_EQ(file.Weights, (std::map<std::string, double>{{"a", 2.0}, {"b", 0.5}}));
    EXPECT_EQ(file.Lenient.Name, "n");
    EXPECT_EQ(WriteJson(file),
              R"({"Version":2,"Settings":[{"Key":"k","Range":[1,5]}],"Weights":{"a":2.0,"b":0.5},)"
              R"("Lenient":{"Name":"n","Count":0}})");

    const auto errorOf = [](std::string_view text) -> std::string {
        try {
            ReadJson<fixture::OwnFile>(text);
        } catch (const JsonError& e) {
            return e.what();
        }
        return "(no error)";
    };
    const std::pair<const char*, const char*> cases[] = {
        {R"({"version": 2})",
         "OwnFile: unknown key \"version\" (known: Version, Settings, Weights, Lenient)"},
        {R"({"Settings": [{"Key": "k", "Range": [1, 2], "Step": 1}]})",
         "OwnFile.Settings[0]: unknown key \"Step\" (known: Key, Range)"},
        {R"({"Settings": [{"Range": [1]}]})",
         "OwnFile.Settings[0].Range: expected an array of 2 values, found 1"},
        {R"({"Settings": [{"Range": {"a": 1}}]})",
         "OwnFile.Settings[0].Range: expected an array, found an object"},
        {R"({"Weights": {"a": "x"}})", "OwnFile.Weights.a: expected a number, found a string"},
        {R"({"Weights": [1]})", "OwnFile.Weights: expected an object, found an array"},
    };
    // A key that differs in case is an error here, whereas the lenient Sample skips "i32".
    for (const auto& [text, message] : cases) EXPECT_EQ(errorOf(text), message) << text;
}

}  // namespace
