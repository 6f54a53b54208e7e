/*
 * Feeds literal JSON replies to VersionInfo and checks the record, list or exception that comes
 * back. FromJson separates three outcomes: a filled record, no record for a JSON null, and an
 * engine::JsonError for malformed text or a wrongly typed member. The later tests cover lists, the
 * trailing slash of ResURL, and a ToJson text that FromJson must read back unchanged.
 */
#include "shell/update/VersionInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/serialize/JsonCursor.h"

namespace {

using Orn::VersionInfo;

TEST(VersionInfo, ReadsAReplyWithEveryMember) {
    const auto info = VersionInfo::FromJson(R"({"Platform": "Android", "AppVersion": "1.2.0",
        "ResVersion": 42, "IsForcedUpdate": true, "ApkState": -1, "ResURL": "http://cdn/res",
        "AppDownloadURL": "http://store/app", "ServState": 3, "LoginUrl": null})");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Platform, "Android");
    EXPECT_EQ(info->AppVersion, "1.2.0");
    EXPECT_EQ(info->ResVersion, 42);
    EXPECT_TRUE(info->IsForcedUpdate);
    EXPECT_EQ(info->ApkState, -1);
    EXPECT_EQ(info->ResURL, "http://cdn/res");
    EXPECT_EQ(info->AppDownloadURL, "http://store/app");
    EXPECT_EQ(info->ServState, 3);
    EXPECT_FALSE(info->LoginUrl.has_value());
}

TEST(VersionInfo, SkipsUnknownKeysAndKeepsDefaultsOfMissingOnes) {
    // "resurl" differs from a known key only in case, so it has to be skipped just like "Motd".
    // Missing text members stay without a value, while missing numbers and flags become 0 and
    // false.
    const auto info = VersionInfo::FromJson(R"({"ResVersion": 5, "Motd": "hello", "resurl": "x"})");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->ResVersion, 5);
    EXPECT_FALSE(info->IsForcedUpdate);
    EXPECT_FALSE(info->ResURL.has_value());  // keys match case-sensitively
    EXPECT_FALSE(info->Platform.has_value());
    EXPECT_EQ(info->ServState, 0);
}

TEST(VersionInfo, NullTextYieldsNoRecord) {
    // The spaces show that blanks around the literal are tolerated. Null is valid JSON and gives
    // an empty optional, whereas an empty text is an error in the table below.
    EXPECT_FALSE(VersionInfo::FromJson(" null ").has_value());
}

TEST(VersionInfo, RejectsRepliesThatAreNotJsonOrHaveWrongTypes) {
    struct Case {
        const char* reply;
        const char* message;
    };
    // 1.0 and 1e1 are whole in value but are refused for how they are written. 2147483648 is one
    // above the largest signed 32-bit integer, so it is well formed yet gets the range message
    // instead.
    const Case cases[] = {
        {R"({"ResVersion": 1.0})", "VersionInfo.ResVersion: expected a signed 32-bit integer"},
        {R"({"ResVersion": "3"})", "VersionInfo.ResVersion: expected a signed 32-bit integer"},
        {R"({"ApkState": 2147483648})", "VersionInfo.ApkState: value out of range"},
        {R"({"ServState": 1e1})", "VersionInfo.ServState: expected a signed 32-bit integer"},
        {R"({"IsForcedUpdate": 1})", "VersionInfo.IsForcedUpdate: expected true or false"},
        {R"({"IsForcedUpdate": "true"})", "VersionInfo.IsForcedUpdate: expected true or false"},
        {R"({"Platform": 7})", "VersionInfo.Platform: expected a string"},
        {R"({"ResURL": ["x"]})", "VersionInfo.ResURL: expected a string"},
        {R"([{"ResVersion": 1}])", "VersionInfo: expected an object, found an array"},
        {"<html>502 Bad Gateway</html>", "invalid JSON"},
        {"", "invalid JSON"},
    };
    for (const Case& c : cases) {
        try {
            VersionInfo::FromJson(c.reply);
            ADD_FAILURE() << "accepted: " << c.reply;
        } catch (const engine::JsonError& e) {
            // A substring match lets the exception text carry more than the expected part.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.reply << ": " << e.what();
        }
    }
}

TEST(VersionInfo, ReadsAnArrayOfRecordsSkippingNulls) {
    const auto list = VersionInfo::ListFromJson(R"([{"Platform": "Android"}, null, {"Platform": "iOS"}])");
    // Three elements give two records: the null adds no blank entry, and the order is kept.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Platform, "Android");
    EXPECT_EQ(list[1].Platform, "iOS");
    EXPECT_THROW(VersionInfo::ListFromJson(R"([{"ResVersion": "1"}])"), engine::JsonError);
    EXPECT_THROW(VersionInfo::ListFromJson(R"({"Platform": "Android"})"), engine::JsonError);
}

TEST(VersionInfo, NormaliseResURLLeavesExactlyOneSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://cdn/res", "http://cdn/res/"},
        {"http://cdn/res/", "http://cdn/res/"},
        {"http://cdn/res///", "http://cdn/res/"},
        {"", "/"},
    };
    for (const auto& [in, out] : cases) {
        VersionInfo info;
        info.ResURL = in;
        info.NormaliseResURL();
        EXPECT_EQ(info.ResURL, out) << in;
    }
    // An absent URL must stay absent, unlike an empty one, which becomes "/".
    VersionInfo absent;
    absent.NormaliseResURL();
    EXPECT_FALSE(absent.ResURL.has_value());
}

TEST(VersionInfo, WritesMembersInDeclarationOrderAndReadsBack) {
    VersionInfo info;
    info.Platform = "Android";
    info.ResVersion = 9;
    info.IsForcedUpdate = true;
    info.ResURL = "http://cdn/";
    const std::string text = info.ToJson();
    EXPECT_EQ(text,
              R"({"Platform":"Android","AppVersion":null,"ResVersion":9,"IsForcedUpdate":true,"ApkState":0,)"
              R"("ResURL":"http://cdn/","AppDownloadURL":null,"ServState":0,"LoginUrl":null})");
    const auto back = VersionInfo::FromJson(text);
    ASSERT_TRUE(back.has_value());
    // ToJson writes unset members too, as null, 0 or false, so comparing the two texts covers
    // every member at once.
    EXPECT_EQ(back->ToJson(), text);
}

}  // namespace
