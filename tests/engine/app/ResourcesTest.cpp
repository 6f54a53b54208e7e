/*
 * Runs resource lookup and typed configuration loading against a sandbox device whose files each
 * test writes first. Resources::Find turns a slash-separated name into the path of a file, and
 * ConfigAssets::Load parses the JSON stored under a name into a shared record; both refuse the
 * same malformed names. A loaded record stays cached under its name until the device is reopened,
 * so a file rewritten in between has no effect. An absent name gives an empty result, while a
 * malformed name or a bad document throws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/ConfigAssets.h"
#include "engine/app/Resources.h"
#include "engine/serialize/JsonRecord.h"
#include "tests/support/device/DeviceSandbox.h"

namespace engine {
namespace {

using test::DeviceSandbox;

struct Sample {
    int count = 0;
    std::string title = "untitled";
    std::vector<std::int64_t> ids;
};

// The field names listed here are the JSON keys and also appear in error paths such as
// "Sample.ids[1]". A key absent from the document leaves the member's default in place.
ORN_JSON_RECORD(Sample, count, title, ids)

TEST(Resources, AResourceIsFoundByItsExactNameOrWithoutItsExtension) {
    DeviceSandbox sandbox;
    const auto table = sandbox.WriteResource("VersionCheck/VerCheckLang.json", "{}");
    const auto bin = sandbox.WriteResource("VersionCheck/VerCheckLang.bin", "x");
    sandbox.WriteResource("Logo", "raw");

    EXPECT_EQ(Resources::Find("VersionCheck/VerCheckLang.json"), table);
    EXPECT_EQ(Resources::Find("VersionCheck/VerCheckLang.bin"), bin);
    // Without the extension the first by file name wins, so the choice is stable.
    EXPECT_EQ(Resources::Find("VersionCheck/VerCheckLang"), bin);
    EXPECT_EQ(Resources::ReadText("Logo"), "raw");
    // A missing file and a missing folder both come back as nullopt, without an exception.
    EXPECT_EQ(Resources::Find("VersionCheck/Missing"), std::nullopt);
    EXPECT_EQ(Resources::Find("NoFolder/Missing"), std::nullopt);
    EXPECT_EQ(Resources::ReadText("VersionCheck"), std::nullopt);  // a folder is not a resource
}

TEST(Resources, NamesThatCouldLeaveTheResourcesFolderAreRefused) {
    DeviceSandbox sandbox;
    sandbox.WriteFile("secret.json", "{}");
    // The names cover empty, absolute, parent, dot, doubled-slash, trailing-slash and backslash
    // forms. The throw sets them apart from a well-formed name that is merely absent.
    for (const char* name :
         {"", "/etc/passwd", "../secret.json", "a/../../secret", "a//b", "a/./b", "a/", ".", "a\\..\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Resources::Find(name), std::invalid_argument);
        EXPECT_THROW(ConfigAssets::Load<Sample>(name), std::invalid_argument);
    }
}

TEST(ConfigAssets, ATypedAssetIsReadOnceAndSharedUntilTheDeviceChanges) {
    DeviceSandbox sandbox;
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so the ids
    // must be read as integers. The unknown key "other" is ignored.
    sandbox.WriteResource("Sample.json", R"({"count": 3, "ids": [9007199254740993], "other": 1})");
    const auto first = ConfigAssets::Load<Sample>("Sample");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 3);
    EXPECT_EQ(first->title, "untitled");
    EXPECT_EQ(first->ids, std::vector<std::int64_t>{9007199254740993});

    sandbox.WriteResource("Sample.json", R"({"count": 4})");
    EXPECT_EQ(ConfigAssets::Load<Sample>("Sample"), first);
    sandbox.Reopen();
    EXPECT_EQ(ConfigAssets::Load<Sample>("Sample")->count, 4);
}

TEST(ConfigAssets, AMissingAssetIsNoneAndAPutInstanceIsShared) {
    DeviceSandbox sandbox;
    EXPECT_EQ(ConfigAssets::Load<Sample>("Sample"), nullptr);
    // No file exists under this name, so the later load can only return the instance that was put
    // there.
    auto made = std::make_shared<Sample>();
    ConfigAssets::Put("Sample", made);
    EXPECT_EQ(ConfigAssets::Load<Sample>("Sample"), made);
}

TEST(ConfigAssets, ABadDocumentIsRefusedWithTheFileAndTheReasonAndNotCached) {
    struct Case {
        const char* document;
        const char* reason;
    };
    const Case cases[] = {
        {"{", "invalid JSON"},
        {R"({"count": "3"})", "Sample.count: expected a signed 32-bit integer, found a string"},
        {R"({"ids": [1, "2"]})", "Sample.ids[1]: expected a signed 64-bit integer, found a string"},
        {R"({"ids": {}})", "Sample.ids: expected an array, found an object"},
        {"[]", "Sample: expected an object, found an array"},
    };
    DeviceSandbox sandbox;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const auto file = sandbox.WriteResource("Sample.json", c.document);
        try {
            ConfigAssets::Load<Sample>("Sample");
            ADD_FAILURE() << "loaded a bad asset";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("bad configuration asset " + file.string() + ": "), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
    // The same name failed in every case above; a remembered failure would make this load fail
    // too.
    sandbox.WriteResource("Sample.json", R"({"count": 1})");
    EXPECT_EQ(ConfigAssets::Load<Sample>("Sample")->count, 1);
}

}  // namespace
}  // namespace engine
