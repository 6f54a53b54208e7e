/*
 * Tests writing a file by way of a temporary one in the same folder that is renamed over the
 * target on commit. Throughout, the target must hold either its whole old or its whole new
 * content, and a failed or abandoned write must leave no temporary behind. Real errors and faults
 * armed at the write, flush or rename stage both drive the failure paths. The sweep that removes
 * leftovers of crashed writers and the reading of whole files are covered as well.
 */
#include "engine/app/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/device/FailingWrites.h"
#include "tests/support/files/TempFolder.h"

namespace engine {
namespace {

using test::FailingWrites;
using test::FolderEntries;
using test::StageName;

class AtomicFileTest : public ::testing::Test {
protected:
    static std::string Read(const std::filesystem::path& p) { return ReadWholeFile(p); }
    // Writes straight to the path, without the writer under test, so that preparing a file neither
    // uses up an armed fault nor starts a sweep.
    static void Put(const std::filesystem::path& p, std::string_view bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    test::TempFolder folder{"atomic"};
    // The order of these members matters: dir refers into folder, and file is built from dir, so
    // each needs the one above it to be initialised first.
    const std::filesystem::path& dir = folder.Path();
    const std::filesystem::path file = dir / "data.bin";
};

TEST_F(AtomicFileTest, TheTargetKeepsItsOldContentUntilCommitAndThenHasExactlyTheNewOne) {
    Put(file, "old content, longer than the new one");
    {
        AtomicFileWriter writer(file);
        writer.Write("new ");
        writer.Write(std::string(100000, 'x'));
        // The explicit length keeps the leading zero byte; built from the literal alone, the
        // string would be empty. This checks that the writer goes by size and does not stop at a
        // zero.
        const std::string tail("\0end", 4);
        writer.Write(tail.data(), tail.size());
        EXPECT_EQ(Read(file), "old content, longer than the new one");
        EXPECT_EQ(FolderEntries(dir).size(), 2u) << "the temporary file lives beside the target";
        writer.Commit();
    }
    EXPECT_EQ(Read(file), "new " + std::string(100000, 'x') + std::string("\0end", 4));
    EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"data.bin"});

    // Empty content still has to create the file.
    WriteFileAtomically(dir / "fresh", "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "fresh"));
    EXPECT_EQ(std::filesystem::file_size(dir / "fresh"), 0u);
}

TEST_F(AtomicFileTest, AWriterDestroyedWithoutCommitLeavesNothingBehind) {
    Put(file, "kept");
    {
        // The inner scopes end the writers' lives before the folder is inspected, since an
        // uncommitted writer drops its temporary when destroyed.
        AtomicFileWriter writer(file);
        writer.Write("discarded");
    }
    {
        AtomicFileWriter writer(dir / "never-created");
        writer.Write("discarded");
    }
    EXPECT_EQ(Read(file), "kept");
    EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"data.bin"});
}

TEST_F(AtomicFileTest, TwoWritersOfOneTargetDoNotShareATemporaryFile) {
    AtomicFileWriter first(file);
    AtomicFileWriter second(file);
    first.Write("first writer");
    second.Write("second");
    // Committing the first must not disturb the second's unfinished data. The later commit then
    // simply replaces the earlier result.
    first.Commit();
    EXPECT_EQ(Read(file), "first writer");
    second.Commit();
    EXPECT_EQ(Read(file), "second");
    EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"data.bin"});
}

TEST_F(AtomicFileTest, RealFailuresNameTheFileAndTheStepAndKeepTheOldState) {
    try {
        WriteFileAtomically(dir / "missing" / "f", "x");
        ADD_FAILURE() << "wrote into a folder that does not exist";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write " + (dir / "missing" / "f").string() +
                                             ": create a temporary file: "),
                  std::string::npos)
            << e.what();
        // The error names the target the caller asked for, not the temporary file that could not
        // be created.
        EXPECT_EQ(e.path1(), dir / "missing" / "f");
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }

    // A non-empty folder under the target's name makes the rename fail after the data was written.
    std::filesystem::create_directories(dir / "blocked" / "child");
    const auto before = FolderEntries(dir);
    try {
        WriteFileAtomically(dir / "blocked", "x");
        ADD_FAILURE() << "renamed over a folder";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write " + (dir / "blocked").string() + ": rename: "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked" / "child"));
    // Equal listings show that the temporary, already written when the rename failed, was removed
    // again.
    EXPECT_EQ(FolderEntries(dir), before);
}

TEST_F(AtomicFileTest, InjectedFaultsFailTheNextWritesAtTheirStageLikeRealOnes) {
    for (const FileFaultStage stage :
         {FileFaultStage::Write, FileFaultStage::Flush, FileFaultStage::Rename}) {
        SCOPED_TRACE(StageName(stage));
        Put(file, "old");
        // Two faults are armed, so two writes fail in a row and the third, after the loop,
        // succeeds with the fault object still in scope.
        FailingWrites faults(stage, 2);
        for (int i = 0; i < 2; ++i) {
            try {
                WriteFileAtomically(file, "new");
                ADD_FAILURE() << "write " << i << " did not fail";
            } catch (const FileWriteError& e) {
                // The whole message is compared, so a change to its wording, its order or the
                // "(injected fault)" suffix needs a change here too.
                EXPECT_EQ(std::string(e.what()), "cannot write " + file.string() + ": " + StageName(stage) +
                                                     ": " + std::strerror(EIO) + " (injected fault)");
                EXPECT_EQ(e.code(), std::errc::io_error);
            }
            EXPECT_EQ(Read(file), "old");
            EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"data.bin"});
        }
        EXPECT_EQ(faults.Remaining(), 0);
        WriteFileAtomically(file, "new");
        EXPECT_EQ(Read(file), "new");
    }
}

TEST_F(AtomicFileTest, AStreamingWriterWithoutBytesStillMeetsAnArmedWriteFault) {
    FailingWrites faults(FileFaultStage::Write);
    AtomicFileWriter writer(file);
    // No Write() was called, yet the commit counts as passing the write stage. An empty file would
    // otherwise slip past a test that arms this fault.
    EXPECT_THROW(writer.Commit(), FileWriteError);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The writer is still in scope at this point, so the failed commit itself removed the
    // temporary and did not leave it to the destructor.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(AtomicFileTest, LeavingTheScopeDisarmsUnusedFaults) {
    {
        FailingWrites faults(FileFaultStage::Rename, 3);
        EXPECT_THROW(WriteFileAtomically(file, "a"), FileWriteError);
        // Three were armed and one was used. The two left over must vanish with the scope, or the
        // write below would fail.
        EXPECT_EQ(faults.Remaining(), 2);
    }
    WriteFileAtomically(file, "b");
    EXPECT_EQ(Read(file), "b");
}

TEST_F(AtomicFileTest, AFinishedWriterRefusesFurtherUse) {
    AtomicFileWriter committed(file);
    committed.Write("x");
    committed.Commit();
    // Misuse is reported as std::logic_error, unlike the FileWriteError of a failed write, and it
    // must not touch the committed file.
    EXPECT_THROW(committed.Write("y"), std::logic_error);
    EXPECT_THROW(committed.Commit(), std::logic_error);
    EXPECT_EQ(Read(file), "x");

    FailingWrites faults(FileFaultStage::Write);
    AtomicFileWriter failed(file);
    EXPECT_THROW(failed.Write("y"), FileWriteError);
    // After a failed write the data is incomplete, so the commit must be refused too; otherwise
    // half a file could replace the target.
    EXPECT_THROW(failed.Commit(), std::logic_error);
    EXPECT_EQ(Read(file), "x");
}

TEST_F(AtomicFileTest, TheFirstWriteIntoAFolderSweepsOnlyStaleTemporariesOfTheWriter) {
    // What crashes between write and rename leave, next to look-alikes that must stay.
    const auto old =
        std::filesystem::file_time_type::clock::now() - kStaleTemporaryAge - std::chrono::minutes(1);
    // The pattern is a name, a dot, 16 lower-case hex digits and ".tmp". The second entry belongs
    // to another target, which shows that the sweep covers the whole folder and not just leftovers
    // of the file being written.
    const char* stale[] = {"data.bin.0123456789abcdef.tmp", "prefs.json.fedcba9876543210.tmp"};
    const char* kept[] = {
        "notes.tmp",                       // no writer suffix
        "x.0123456789ABCDEF.tmp",          // upper case: not what the writer makes
        "x.0123456789abcde.tmp",           // 15 digits
        ".0123456789abcdef.tmp",           // no name in front
        "young.0123456789abcdef.tmp",      // recent: may be a live writer's
        "data.bin.0123456789abcdef.tmp.1"  // another suffix
    };
    for (const char* name : stale) {
        Put(dir / name, "half");
        // Must follow Put(), because writing the file sets its time to now.
        std::filesystem::last_write_time(dir / name, old);
    }
    for (const char* name : kept) {
        Put(dir / name, "keep");
        if (std::string_view(name).find("young") == std::string_view::npos)
            std::filesystem::last_write_time(dir / name, old);
    }
    // Matches in name and age but is a folder, so it has to stay.
    std::filesystem::create_directory(dir / "folder.0123456789abcdef.tmp");
    std::filesystem::last_write_time(dir / "folder.0123456789abcdef.tmp", old);

    WriteFileAtomically(file, "new");

    std::set<std::string> expected{"data.bin", "folder.0123456789abcdef.tmp"};
    for (const char* name : kept) expected.insert(name);
    EXPECT_EQ(FolderEntries(dir), expected);
    EXPECT_EQ(Read(file), "new");
}

TEST_F(AtomicFileTest, SweepingAnswersHowManyWentAndIgnoresAMissingFolder) {
    Put(dir / "a.0000000000000000.tmp", "");
    // The file was made a moment ago and is far younger than 3600 s, so nothing goes. Dated back
    // by 10 s below, it is over a limit of 5 s and is removed.
    EXPECT_EQ(SweepStaleTemporaries(dir, std::chrono::seconds(3600)), 0u);
    std::filesystem::last_write_time(
        dir / "a.0000000000000000.tmp",
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    EXPECT_EQ(SweepStaleTemporaries(dir, std::chrono::seconds(5)), 1u);
    EXPECT_EQ(SweepStaleTemporaries(dir / "missing"), 0u);
}

TEST(WholeFile, ReadsEveryByteAndRefusesWhatIsNotAFile) {
    test::TempFolder folder{"whole"};
    // The length of 7 keeps the zero byte in the middle, which would otherwise end the text after
    // "bin".
    const std::string content = std::string("bin\0ary", 7) + std::string(200000, 'z');
    const auto file = folder.Write("f.bin", content);
    EXPECT_EQ(ReadWholeFile(file), content);
    const auto bytes = ReadWholeFileBytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    EXPECT_EQ(ReadWholeFile(folder.Write("empty", "")), "");

    const struct {
        std::filesystem::path path;
        const char* reason;
    } refused[] = {{folder / "missing", "No such file or directory"},
                   {folder.Path(), "Is a directory"},
                   {"/dev/null", "not a regular file"}};
    for (const auto& c : refused) {
        try {
            ReadWholeFile(c.path);
            ADD_FAILURE() << "read " << c.path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "cannot read " + c.path.string() + ": " + c.reason);
        }
    }
}

}  // namespace
}  // namespace engine
