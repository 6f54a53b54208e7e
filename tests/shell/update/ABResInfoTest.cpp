/*
 * Feeds manifest texts to ABResInfo and checks what it holds, then writes such manifests out
 * again. The header line gives Version and VersionData, and each later line with three or more
 * fields becomes a shared ABResFile in dicFileInfo, found by name or walked in line order. A text
 * that cannot be read raises ManifestError, which carries the line number. The ManifestFileTest
 * cases pass the parsed object on to SaveManifest and compare the bytes on disk, both after
 * success and after forced failures. The last test covers the text form of sizes.
 */
#include "shell/update/ABResInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/WholeFile.h"
#include "shell/update/ManifestFile.h"
#include "shell/update/ManifestSizeText.h"
#include "tests/support/device/FailingWrites.h"
#include "tests/support/files/TempFolder.h"

namespace {

using Orn::ABResFile;
using Orn::ABResInfo;
using Orn::ManifestError;

// Follows the map's own iteration order, so comparing the result with a vector checks the order of
// the entries as well as their names.
std::vector<std::string> Names(const ABResInfo& info) {
    std::vector<std::string> names;
    for (const auto& entry : info.dicFileInfo) names.push_back(entry->File);
    return names;
}

// Throws when the name is absent, so a missing entry fails the test with its name instead of
// dereferencing null. The reference points into the entry itself, so a later change to that entry
// shows through it.
const ABResFile& Entry(const ABResInfo& info, std::string_view file) {
    const ABResFile* entry = info.dicFileInfo.Find(file);
    if (entry == nullptr) throw std::runtime_error("no entry " + std::string(file));
    return *entry;
}

TEST(ABResInfo, HeaderAloneYieldsAnEmptyManifest) {
    // Lines with fewer than three fields are passed over, whatever they hold.
    for (const char* text : {"12|data", "12|data\n", "12|data|ignored\n\n", "12|data\nstray\nb|m\n"}) {
        const ABResInfo info(text, false);
        EXPECT_EQ(info.Version, 12) << text;
        EXPECT_EQ(info.VersionData, "data") << text;
        EXPECT_TRUE(info.dicFileInfo.empty()) << text;
    }
}

TEST(ABResInfo, EntriesWithoutDeviceStateTakeTheReadersFlag) {
    // 3, 4 and 6 fields all lack a usable device state; 5 fields carry their own.
    const std::string text =
        "7|vd\n"
        "ui/main.ab|0123456789abcdef0123456789abcdef|100\n"
        "four.ab|m4|200|True\n"
        "six.ab|m6|300|True|9|extra\n"
        "five.ab|m5|400|False|3\n";
    // One text is read under both flags. With true, an entry lacking device state takes the
    // header's version 7; with false it takes version 0, so it does not count as present at the
    // manifest's version.
    const ABResInfo streaming(text, true);
    const ABResInfo stored(text, false);
    for (const char* name : {"ui/main.ab", "four.ab", "six.ab"}) {
        EXPECT_TRUE(Entry(streaming, name).isStreaming) << name;
        EXPECT_EQ(Entry(streaming, name).Version, 7) << name;
        EXPECT_FALSE(Entry(stored, name).isStreaming) << name;
        EXPECT_EQ(Entry(stored, name).Version, 0) << name;
    }
    // This line has exactly five fields, so its own False and 3 win under either flag.
    for (const ABResInfo* info : {&streaming, &stored}) {
        EXPECT_FALSE(Entry(*info, "five.ab").isStreaming);
        EXPECT_EQ(Entry(*info, "five.ab").Version, 3);
    }
    const ABResFile& main = Entry(stored, "ui/main.ab");
    EXPECT_EQ(main.MD5, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(main.Size, 100u);
    // A sixth field makes the True and 9 on this line void, yet the first three fields are still
    // read.
    EXPECT_EQ(Entry(stored, "six.ab").Size, 300u);
}

TEST(ABResInfo, KeepsLineOrderAndToleratesSpaceAroundNumbersOnly) {
    // The header starts with a UTF-8 byte order mark and the lines end in CR LF. A CR after a
    // number is passed over like a space, while a CR in a text field stays part of the field.
    const ABResInfo info(
        "\xEF\xBB\xBF 5 |v\r\n"
        "z.ab|mz| 18446744073709551615 |TRUE| -2 \r\n"
        "a.ab|ma|+1|true|+4\r\n"
        "m.ab |mm\r|2\r\n",
        false);
    EXPECT_EQ(info.Version, 5);
    EXPECT_EQ(info.VersionData, "v\r");  // text fields are verbatim
    // The expected order is that of the lines, not alphabetical, and the space after "m.ab"
    // belongs to the name. That is why the lookup without the space finds nothing further down.
    EXPECT_EQ(Names(info), (std::vector<std::string>{"z.ab", "a.ab", "m.ab "}));
    EXPECT_EQ(Entry(info, "z.ab").Size, UINT64_MAX);
    EXPECT_TRUE(Entry(info, "z.ab").isStreaming);
    EXPECT_EQ(Entry(info, "z.ab").Version, -2);
    EXPECT_TRUE(Entry(info, "a.ab").isStreaming);
    EXPECT_EQ(Entry(info, "a.ab").Version, 4);
    EXPECT_EQ(Entry(info, "m.ab ").MD5, "mm\r");
    EXPECT_EQ(info.dicFileInfo.Find("m.ab"), nullptr);
}

TEST(ABResInfo, RejectsUnreadableTextsNamingTheLine) {
    struct Case {
        std::string text;
        std::size_t line;
        // A part of the message, so a case may leave out the quoted value.
        const char* reason;
    };
    // The numeric cases sit one step past the limits: 2147483648 is one more than the largest
    // 32-bit signed value, and 18446744073709551616 is one more than UINT64_MAX. The NUL case
    // passes its length of 12, since a string built from the bare literal would end at the NUL and
    // lose the rest of the line.
    const Case cases[] = {
        {"", 1, "the header has no \"|\""},
        {"12\nfile|md5|1\n", 1, "the header has no \"|\""},
        {"x1|v\n", 1, "Version is not a number: \"x1\""},
        {"|v\n", 1, "Version is not a number"},
        {"2147483648|v\n", 1, "Version is out of range"},
        {"1|v\na|m|12a\n", 2, "Size is not a number: \"12a\""},
        {"1|v\na|m|-1\n", 2, "Size is not a number"},
        {"1|v\na|m|+-1\n", 2, "Size is not a number"},
        {"1|v\na|m|1.5\n", 2, "Size is not a number"},
        {"1|v\na|m|18446744073709551616\n", 2, "Size is out of range"},
        {"1|v\na|m|1|yes|1\n", 2, "isStreaming is not True or False: \"yes\""},
        {"1|v\na|m|1||1\n", 2, "isStreaming is not True or False"},
        {"1|v\na|m|1|True|v2\n", 2, "Version is not a number: \"v2\""},
        {"1|v\na|m|1\nb|m|2\na|x|3\n", 4, "duplicate file \"a\""},
        {"1|v\n/etc/passwd|m|1\n", 2, "absolute path"},
        {"1|v\n\\\\server\\x|m|1\n", 2, "absolute path"},
        {"1|v\nC:/x|m|1\n", 2, "absolute path"},
        {"1|v\n../outside|m|1\n", 2, "\"..\" part"},
        {"1|v\nui/../../x|m|1\n", 2, "\"..\" part"},
        {"1|v\nui\\..\\x|m|1\n", 2, "\"..\" part"},
        {"1|v\nui/..|m|1\n", 2, "\"..\" part"},
        {"1|v\n|m|1\n", 2, "the file name is empty"},
        {std::string("1|v\na\0b|m|1\n", 12), 2, "NUL character"},
    };
    for (const Case& c : cases) {
        try {
            ABResInfo info(c.text, false);
            // Reached when the constructor did not throw. The failure is recorded without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ManifestError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.text;
            const std::string expected = "manifest line " + std::to_string(c.line) + ": ";
            // A search backwards from position 0 can match at index 0 alone, so this tests that
            // the message starts with the line prefix.
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

// Two dots are refused when they form a whole path part, as in "ui/../x". Here they are a piece of
// a longer part, or there are three of them, so the names stand.
TEST(ABResInfo, AcceptsNamesThatOnlyLookLikeParentParts) {
    const ABResInfo info("1|v\n..data/a|m|1\nui/x..|m|1\na/.../b|m|1\n", false);
    EXPECT_EQ(Names(info), (std::vector<std::string>{"..data/a", "ui/x..", "a/.../b"}));
}

TEST(ABResInfo, SetFileInfoUsesTheManifestsVersionAndReportsWithoutALine) {
    ABResInfo info("3|v", true);
    // The entry has three fields and the flag is true, so it takes version 3 from the header given
    // to the constructor.
    info.setFileInfo("a.ab|m|10", true);
    info.setFileInfo("", true);  // too few fields: nothing added
    EXPECT_EQ(Entry(info, "a.ab").Version, 3);
    EXPECT_TRUE(Entry(info, "a.ab").isStreaming);
    try {
        info.setFileInfo("a.ab|m|10", true);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const ManifestError& e) {
        // An entry added outside a text has no line to name: Line() is 0 and the message begins
        // with "manifest entry: " in place of a line number.
        EXPECT_EQ(e.Line(), 0u);
        EXPECT_STREQ(e.what(), "manifest entry: duplicate file \"a.ab\"");
    }
    // Neither the empty text nor the refused duplicate left anything in the map.
    EXPECT_EQ(info.dicFileInfo.size(), 1u);
}

TEST(ABResInfo, DisposeEmptiesTheMapWhileSharedEntriesLiveOn) {
    ABResInfo info("1|v\na|m|1\n", false);
    // Copies the shared pointer, not the entry. The map and this variable then refer to one
    // object, which is why the write to Version below is visible through the map.
    const auto queued = *info.dicFileInfo.FindEntry("a");
    queued->Version = 8;  // the update changes entries in place
    EXPECT_EQ(Entry(info, "a").Version, 8);
    // Dispose drops the map's share alone. The copy held here keeps the entry alive, so its File
    // can still be read afterwards.
    info.Dispose();
    EXPECT_TRUE(info.dicFileInfo.empty());
    EXPECT_FALSE(info.dicFileInfo.Contains("a"));
    EXPECT_EQ(queued->File, "a");
}

TEST(ABResFile, GetFileStringIsTheFiveFieldForm) {
    // The fields are given in the order File, MD5, Size, isStreaming, Version. The largest size
    // and a negative version show that neither number is narrowed or loses its sign when written.
    ABResFile file{"ui/a.ab", "d41d8cd98f00b204e9800998ecf8427e", 18446744073709551615u, true, -3};
    EXPECT_EQ(file.GetFileString(), "ui/a.ab|d41d8cd98f00b204e9800998ecf8427e|18446744073709551615|True|-3");
    file.isStreaming = false;
    EXPECT_EQ(file.GetFileString(), "ui/a.ab|d41d8cd98f00b204e9800998ecf8427e|18446744073709551615|False|-3");
}

class ManifestFileTest : public ::testing::Test {
protected:
    static std::string Slurp(const std::filesystem::path& p) { return engine::ReadWholeFile(p); }

    engine::test::TempFolder folder{"manifest"};
    // Initialised from folder, so it has to stay declared after it: members are built in the order
    // of their declaration.
    const std::filesystem::path dir = folder.Path();
};

TEST_F(ManifestFileTest, SaveAndReadBackKeepsEveryEntry) {
    ABResInfo remote("15|build-77\nb.ab|mb|20\nConfig|mc|30|True|4\na.ab|ma|10|false|15\n", false);
    // The three-field line gave this entry version 0. Setting 15 imitates an update that has
    // fetched the file.
    remote.dicFileInfo.Find("b.ab")->Version = 15;
    const std::filesystem::path file = dir / "ABFiles.txt";
    // The stream is a temporary and closes at the end of this statement, so the old content is on
    // disk before SaveManifest replaces it.
    std::ofstream(file) << "old content that is longer than the new manifest, to catch a missing truncate\n"
                        << std::string(300, 'x');

    Orn::SaveManifest(file, remote, true);
    const std::string text = Slurp(file);
    // Three-field lines come back with all five fields, and the lower-case "false" of the input is
    // written as "False". The order of the lines is kept.
    EXPECT_EQ(text, "15|build-77\nb.ab|mb|20|False|15\nConfig|mc|30|True|4\na.ab|ma|10|False|15\n");
    EXPECT_EQ(engine::test::FolderEntries(dir), std::set<std::string>{"ABFiles.txt"})
        << "no temporary file may remain";

    const ABResInfo back(text, false);
    EXPECT_EQ(back.Version, 15);
    EXPECT_EQ(back.VersionData, "build-77");
    ASSERT_EQ(Names(back), Names(remote));
    for (const auto& entry : remote.dicFileInfo) {
        const ABResFile& read = Entry(back, entry->File);
        EXPECT_EQ(read.GetFileString(), entry->GetFileString());
    }

    // With false the header's version is written as 0 in place of 15; VersionData and the entry
    // lines stay the same, as the next check shows.
    Orn::SaveManifest(file, remote, false);
    EXPECT_EQ(Slurp(file), "0|build-77\n" + text.substr(text.find('\n') + 1));
}

TEST_F(ManifestFileTest, FailureRaisesAndLeavesTheOldFileAndNoTemporary) {
    const ABResInfo remote("2|v\na|m|1\n", false);
    // The parent folder does not exist, and the save raises instead of creating it.
    EXPECT_THROW(Orn::SaveManifest(dir / "missing" / "ABFiles.txt", remote, true), std::runtime_error);

    // A directory in the way makes the rename fail after the temporary was written.
    const std::filesystem::path blocked = dir / "blocked";
    // The child folder gives the later check something to find, which proves that the blocking
    // directory was not emptied or replaced.
    std::filesystem::create_directories(blocked / "child");
    try {
        Orn::SaveManifest(blocked, remote, true);
        ADD_FAILURE() << "rename over a directory succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("rename"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "child"));
    EXPECT_EQ(engine::test::FolderEntries(dir), std::set<std::string>{"blocked"})
        << "no temporary file may remain";

    // A flush that fails leaves the previous manifest byte for byte.
    const std::filesystem::path file = dir / "ABFiles.txt";
    // Saved before the fault is set up, so this write succeeds and leaves a known previous
    // manifest to compare with.
    Orn::SaveManifest(file, ABResInfo("1|old\nb|m|2\n", false), true);
    const std::string old = Slurp(file);
    engine::test::FailingWrites faults(engine::FileFaultStage::Flush);
    try {
        Orn::SaveManifest(file, remote, true);
        ADD_FAILURE() << "the save did not fail";
    } catch (const std::runtime_error& e) {
        // The message names the file asked for, not the temporary, followed by the stage that
        // failed.
        EXPECT_NE(std::string(e.what()).find("cannot write " + file.string() + ": flush"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Slurp(file), old);
    EXPECT_EQ(engine::test::FolderEntries(dir), (std::set<std::string>{"ABFiles.txt", "blocked"}));
}

TEST(ManifestSizeString, UsesMAboveOneMiBAndTwoDecimals) {
    // Exactly 1048576 is still shown in K; one byte more switches to M. The value 5 * 1048576 +
    // 5243 is just above 5.005 M and so rounds up to 5.01, while 5242 would have given 5.00.
    // UINT64_MAX rounds up to a whole number of M, which shows that the rounding does not
    // overflow.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.00K"},
        {1, "0.00K"},
        {128, "0.13K"},  // 0.125 exactly: halves round up
        {1536, "1.50K"},
        {1048576, "1024.00K"},
        {1048577, "1.00M"},
        {1572864, "1.50M"},
        {5 * 1048576 + 5243, "5.01M"},
        {UINT64_MAX, "17592186044416.00M"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(Orn::ManifestSizeString(size), text) << size;
}

}  // namespace
