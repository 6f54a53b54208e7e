// What the orn program says to a user who mistypes: unknown words named with the nearest command,
// numbers out of range refused before anything runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/apps/orn/OrnProcess.h"
#include "tests/support/files/TempFolder.h"

namespace orn {
namespace {

using test::RunOrn;

// Runs the orn program as a user would and compares its exit status and printed text with what a
// mistyped or refused command line must give. Each test stands alone, and those that need a folder
// create a temporary one. The cases sit in tables, so a new wrong input needs only a new row.
TEST(CommandLineTest, AnUnknownCommandIsNamedWithTheNearestOne) {
    const struct {
        const char* word;
        // The text for a word with no near command ends in a newline right after the quoted word,
        // so an unwanted suggestion would break the match.
        const char* said;
    } cases[] = {
        {"plya", "orn: unknown command \"plya\"; did you mean \"play\"?"},
        {"serv", "orn: unknown command \"serv\"; did you mean \"serve\"?"},
        {"pakc", "orn: unknown command \"pakc\"; did you mean \"pack\"?"},
        {"frobnicate", "orn: unknown command \"frobnicate\"\n"},
    };
    for (const auto& c : cases) {
        const test::Ran ran = RunOrn(c.word);
        EXPECT_EQ(ran.status, 2) << c.word;
        EXPECT_NE(ran.output.find(c.said), std::string::npos) << ran.output;
        EXPECT_NE(ran.output.find("commands: new pack serve play"), std::string::npos) << ran.output;
    }
}

TEST(CommandLineTest, NumbersOutOfRangeAreRefused) {
    engine::test::TempFolder folder{"cli"};
    // The quotes keep a path with spaces in one shell word; "/device" added after the closing
    // quote still belongs to that word.
    const std::string dir = "'" + folder.Path().string() + "'";
    const struct {
        // The port of serve may be 0 but the debugger port starts at 1, so the two ranges differ.
        // The last row tests two options that exclude each other, not a range.
        std::string arguments;
        const char* said;
    } cases[] = {
        {"serve " + dir + " --port 99999", "--port: Value 99999 not in range 0 to 65535"},
        {"serve " + dir + " --port -1", "--port: Value -1 not in range 0 to 65535"},
        {"play " + dir + "/device --debugger-port 70000",
         "--debugger-port: Value 70000 not in range 1 to 65535"},
        {"play " + dir + "/device --fps 0", "--fps: Value 0 not in range"},
        {"pack " + dir + " --server " + dir + "/out --res-version -3", "--res-version"},
        {"play " + dir + "/device --debug --no-debug", "--debug excludes --no-debug"},
    };
    for (const auto& c : cases) {
        const test::Ran ran = RunOrn(c.arguments);
        EXPECT_NE(ran.status, 0) << c.arguments;
        EXPECT_NE(ran.output.find(c.said), std::string::npos) << c.arguments << "\n" << ran.output;
    }
}

TEST(CommandLineTest, NewRefusesAFolderWithFilesAndPlayHelpGivesTheCoordinates) {
    engine::test::TempFolder folder{"cli"};
    std::filesystem::create_directories(folder.Path() / "taken");
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the program runs.
    std::ofstream(folder.Path() / "taken/keep.txt") << "mine";
    const test::Ran ran = RunOrn("new taken", folder.Path());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.output.find("is not empty: orn new writes only into a new or empty folder"),
              std::string::npos)
        << ran.output;
    // A deleted file reads as empty text, so this catches both removal and overwriting.
    EXPECT_EQ(test::ReadTextOrEmpty(folder.Path() / "taken/keep.txt"), "mine");

    const test::Ran help = RunOrn("play --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("measured from the lower-left corner"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace orn
