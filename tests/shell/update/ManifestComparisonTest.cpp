/*
 * Checks how VersionCheckMgr compares a remote manifest with the local one and with the files in
 * the persistent folder. CompareManifests returns the download queue and the total and done byte
 * counts, and it also writes the resulting isStreaming and Version into the remote entries, so
 * each case parses fresh manifests. ManifestProblem is tested separately: it returns a text
 * describing why a manifest's names cannot be used, or an empty one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/update/VersionCheckMgr.h"
#include "tests/shell/update/UpdateTestSupport.h"

namespace Orn {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Md5;

// One situation of a single file with the expected outcome. A local version equal to the remote 12
// means that this same update already fetched the file: its 10 bytes go into both total and done,
// so progress resumes where it stopped. A kept file of another version adds to neither sum.
struct Row {
    const char* name;
    const char* local;  // manifest line of the local entry (5 fields), nullptr: no local entry
    bool fileOnDisk;    // a file of the entry's name exists in the persistent folder
    bool queued;
    bool counted;  // added to the total
    bool done;     // added to the done bytes
    // This and version are the state expected in the remote entry after the comparison.
    bool isStreaming;
    int version;
};

class ManifestComparisonTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder.parent_path()); }
    // The process id keeps parallel runs apart. The tests work in the inner "data" folder, and
    // TearDown removes its parent so nothing stays behind.
    fs::path folder = fs::temp_directory_path() / ("orn-compare-" + std::to_string(::getpid())) / "data";
};

TEST_F(ManifestComparisonTest, FirstRowThatAppliesDecides) {
    // Remote manifest version 12; the entry "f" has digest "new" and 10 bytes.
    const Row rows[] = {
        {"not in the local manifest", nullptr, false, true, true, false, false, 12},
        {"changed digest, older version", "f|old|10|False|11", true, true, true, false, false, 12},
        {"changed digest, older shipped version", "f|old|10|True|11", false, true, true, false, false, 12},
        {"changed digest, same version: kept", "f|old|10|True|12", false, false, true, true, true, 12},
        {"changed digest, newer version: kept", "f|old|10|False|13", true, false, false, false, false, 13},
        {"stored entry whose file is gone", "f|new|10|False|11", false, true, true, false, false, 12},
        {"shipped entry is never looked for on disk", "f|new|10|True|11", false, false, false, false, true,
         11},
        {"same version from an interrupted run", "f|new|10|False|12", true, false, true, true, false, 12},
        {"unchanged older entry takes the local state", "f|new|10|False|9", true, false, false, false, false,
         9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ABResInfo remote("12|d\nf|new|10\n", false);
        // A row without a local entry still gets a local manifest that lists some other file, so
        // it differs from passing nullptr. That other file is absent from the remote manifest and
        // must not be counted.
        ABResInfo local(std::string("12|d\n") + (row.local ? row.local : "other|x|1|False|12") + "\n", false);
        // Clears what the previous row left; removing an absent file is not an error.
        fs::remove(folder / "f");
        // Ten bytes, the size in the manifest, but their digest is not "new". The last row still
        // keeps the file, so there a matching digest in the local manifest plus the file's
        // presence is enough.
        if (row.fileOnDisk) std::ofstream(folder / "f") << "old bytes!";
        const ManifestComparison result = VersionCheckMgr::CompareManifests(remote, &local, folder);
        const ABResFile& e = *remote.dicFileInfo.Find("f");
        EXPECT_EQ(result.queue.size(), row.queued ? 1u : 0u);
        EXPECT_EQ(result.totalSize, row.counted ? 10u : 0u);
        EXPECT_EQ(result.doneSize, row.done ? 10u : 0u);
        EXPECT_EQ(e.isStreaming, row.isStreaming);
        EXPECT_EQ(e.Version, row.version);
    }
}

TEST_F(ManifestComparisonTest, WithoutLocalManifestEverythingIsQueuedAtTheRemoteVersion) {
    ABResInfo remote("7|d\na|1|3\nb|2|4\n", false);
    // With no local manifest both files are queued in line order, the total is 3 + 4 = 7, and the
    // entries take the header's version 7.
    const ManifestComparison result = VersionCheckMgr::CompareManifests(remote, nullptr, folder);
    ASSERT_EQ(result.queue.size(), 2u);
    EXPECT_EQ(result.queue[0]->File, "a");
    EXPECT_EQ(result.queue[1]->File, "b");
    EXPECT_EQ(result.totalSize, 7u);
    EXPECT_EQ(result.queue[1]->Version, 7);
}

TEST_F(ManifestComparisonTest, FileAlreadyOnDiskWithServerDigestIsNotFetchedTwice) {
    const std::string bytes = Bytes(100, 1);
    std::ofstream(folder / "done.bin", std::ios::binary) << bytes;
    std::ofstream(folder / "damaged.bin", std::ios::binary) << Bytes(100, 2);  // same size, other bytes
    ABResInfo remote("5|d\ndone.bin|" + Md5(bytes) + "|100\ndamaged.bin|" + Md5(bytes) + "|100\n", false);
    // As an interrupted run leaves them: not fetched (no digest, version 0).
    ABResInfo local("0|d\ndone.bin||100|False|0\ndamaged.bin||100|False|0\n", false);
    // The local entries have no digest to compare, so the bytes on disk decide. Both files count
    // towards the total of 200; the matching one adds its 100 to done and the other is queued.
    const ManifestComparison result = VersionCheckMgr::CompareManifests(remote, &local, folder);
    ASSERT_EQ(result.queue.size(), 1u);
    EXPECT_EQ(result.queue[0]->File, "damaged.bin");
    EXPECT_EQ(result.totalSize, 200u);
    EXPECT_EQ(result.doneSize, 100u);
    // Raised to the header's version without a download, so the file counts as part of this
    // update.
    EXPECT_EQ(remote.dicFileInfo.Find("done.bin")->Version, 5);
}

TEST_F(ManifestComparisonTest, NamesThatWouldOverwriteTheShellsFilesAreRefused) {
    fs::create_directories(folder / "sub");
    // In turn: the manifest's own file name, the same name in other letter case, a name ending in
    // a slash, and a name already taken by a directory.
    for (const char* line : {"ABFiles.txt|x|1", "abfiles.TXT|x|1", "dir/|x|1", "sub|x|1"}) {
        SCOPED_TRACE(line);
        // A harmless entry comes first, so a check that stopped after one entry would miss the
        // problem.
        ABResInfo remote(std::string("1|d\nok|x|1\n") + line + "\n", false);
        EXPECT_FALSE(VersionCheckMgr::ManifestProblem(remote, folder).empty());
    }
    // A file inside the existing directory is fine; it is the directory's own name that cannot be
    // used.
    ABResInfo fine("1|d\nok|x|1\nsub/inner.bin|x|1\n", false);
    EXPECT_EQ(VersionCheckMgr::ManifestProblem(fine, folder), "");
}

}  // namespace
}  // namespace Orn
