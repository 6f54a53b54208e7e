#include "engine/app/AtomicFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/device/FailingWrites.h"

namespace engine {
namespace {

using testing::FailingWrites;
using testing::FolderEntries;
using testing::StageName;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orn-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "data.bin";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Put(const std::filesystem::path& p, std::string_view bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::filesystem::path dir;
    std::filesystem::path file;
};

TEST_F(AtomicFileTest, TheTargetKeepsItsOldContentUntilCommitAndThenHasExactlyTheNewOne) {
    Put(file, "old content, longer than the new one");
    {
        AtomicFileWriter writer(file);
        writer.Write("new ");
        writer.Write(std::string(100000, 'x'));
        const std::string tail("\0end", 4);
        writer.Write(tail.data(), tail.size());
        EXPECT_EQ(Read(file), "old content, longer than the new one");
        EXPECT_EQ(FolderEntries(dir).size(), 2u) << "the temporary file lives beside the target";
        writer.Commit();
    }
    EXPECT_EQ(Read(file), "new " + std::string(100000, 'x') + std::string("\0end", 4));
    EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"data.bin"});

    WriteFileAtomically(dir / "fresh", "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "fresh"));
    EXPECT_EQ(std::filesystem::file_size(dir / "fresh"), 0u);
}

TEST_F(AtomicFileTest, AWriterDestroyedWithoutCommitLeavesNothingBehind) {
    Put(file, "kept");
    {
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
    EXPECT_EQ(FolderEntries(dir), before);
}

TEST_F(AtomicFileTest, InjectedFaultsFailTheNextWritesAtTheirStageLikeRealOnes) {
    for (const FileFaultStage stage :
         {FileFaultStage::Write, FileFaultStage::Flush, FileFaultStage::Rename}) {
        SCOPED_TRACE(StageName(stage));
        Put(file, "old");
        FailingWrites faults(stage, 2);
        for (int i = 0; i < 2; ++i) {
            try {
                WriteFileAtomically(file, "new");
                ADD_FAILURE() << "write " << i << " did not fail";
            } catch (const FileWriteError& e) {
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
    EXPECT_THROW(writer.Commit(), FileWriteError);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(AtomicFileTest, LeavingTheScopeDisarmsUnusedFaults) {
    {
        FailingWrites faults(FileFaultStage::Rename, 3);
        EXPECT_THROW(WriteFileAtomically(file, "a"), FileWriteError);
        EXPECT_EQ(faults.Remaining(), 2);
    }
    WriteFileAtomically(file, "b");
    EXPECT_EQ(Read(file), "b");
}

TEST_F(AtomicFileTest, AFinishedWriterRefusesFurtherUse) {
    AtomicFileWriter committed(file);
    committed.Write("x");
    committed.Commit();
    EXPECT_THROW(committed.Write("y"), std::logic_error);
    EXPECT_THROW(committed.Commit(), std::logic_error);
    EXPECT_EQ(Read(file), "x");

    FailingWrites faults(FileFaultStage::Write);
    AtomicFileWriter failed(file);
    EXPECT_THROW(failed.Write("y"), FileWriteError);
    EXPECT_THROW(failed.Commit(), std::logic_error);
    EXPECT_EQ(Read(file), "x");
}

}  // namespace
}  // namespace engine
