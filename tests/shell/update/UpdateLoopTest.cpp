#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "tests/shell/update/UpdateTestSupport.h"

namespace Orn {
namespace {

using Tasks::CTask;
using testing::Bytes;
using testing::CheckThenFlag;
using testing::Md5;

class UpdateLoopTest : public testing::UpdateTest {
protected:
    bool checked = false;
};

TEST_F(UpdateLoopTest, AtMostFiveSlotsAndOneNewDownloadPerFrame) {
    for (int i = 0; i < 11; ++i) ServeFile("f" + std::to_string(i), Bytes(1000 + i, i));
    ServeConfig();
    WriteServerManifest(2);
    ServeVersion(2);
    for (const auto& [name, bytes] : serverFiles)
        server.AddFault("/" + name, {.delay = std::chrono::milliseconds(150)});

    Tasks::CTaskExtension::Run(CheckThenFlag(mgr, &checked));
    std::size_t previous = 0, most = 0;
    bool grewByMoreThanOne = false;
    ASSERT_TRUE(Pump(
        [&] {
            const std::size_t pending = engine::WebRequest::PendingCount();
            grewByMoreThanOne = grewByMoreThanOne || pending > previous + 1;
            most = std::max(most, pending);
            previous = pending;
            return checked;
        },
        0.02f));
    EXPECT_EQ(most, 5u);
    EXPECT_FALSE(grewByMoreThanOne);
    for (const auto& [name, bytes] : serverFiles) EXPECT_EQ(ReadPersistent(name), bytes) << name;
}

TEST_F(UpdateLoopTest, IntermediateManifestAfterTwoSamplesRecordsUnfinishedEntriesAsNotFetched) {
    const std::string fast = Bytes(2000, 1), slow = Bytes(3000, 2);
    ServeFile("fast", fast);
    ServeFile("slow", slow);
    ServeConfig();
    WriteServerManifest(6);
    ServeVersion(6);
    server.AddFault("/slow", {.delay = std::chrono::milliseconds(1500)});

    Tasks::CTaskExtension::Run(CheckThenFlag(mgr, &checked));
    const auto manifest = Persistent() / "ABFiles.txt";
    float firstWrite = -1.0f;
    std::string intermediate;
    ASSERT_TRUE(Pump(
        [&] {
            if (firstWrite < 0.0f && std::filesystem::exists(manifest)) {
                firstWrite = engine::Time::GetUnscaledTime();
                intermediate = engine::ReadWholeFile(manifest);
            }
            return checked;
        },
        0.05f));
    ASSERT_FALSE(intermediate.empty());
    EXPECT_GE(firstWrite, 2.0f) << "two speed samples come first";
    const ABResInfo written(intermediate, false);
    EXPECT_EQ(written.Version, 0);
    ASSERT_TRUE(written.dicFileInfo.Find("slow"));
    EXPECT_EQ(written.dicFileInfo.Find("slow")->MD5, "");
    EXPECT_EQ(written.dicFileInfo.Find("slow")->Version, 0);
    EXPECT_EQ(written.dicFileInfo.Find("fast")->MD5, Md5(fast));
    EXPECT_EQ(written.dicFileInfo.Find("fast")->Version, 6);
    EXPECT_EQ(ABResInfo(ReadPersistent("ABFiles.txt"), false).Version, 6) << "the final manifest";
}

TEST_F(UpdateLoopTest, FailedFinalManifestWriteOffersARetry) {
    ServeFile("a", "bytes");
    ServeConfig();
    WriteServerManifest(3);
    ServeVersion(3);
    // The manifest folder entry is a folder: the atomic rename over it fails until it is gone.
    std::filesystem::create_directories(Persistent() / "ABFiles.txt" / "blocker");
    Tasks::CTaskExtension::Run(CheckThenFlag(mgr, &checked));
    const int before = mgr->dialogCount;
    ASSERT_TRUE(Pump([&] { return mgr->dialogCount != before; }, 0.05f));
    EXPECT_EQ(mgr->lastDialog->content, VerCheckLang::Version_Update_SaveError());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cannot write the device manifest"));
    EXPECT_FALSE(mgr->isUpdateCheckComplete);

    std::filesystem::remove_all(Persistent() / "ABFiles.txt");
    mgr->lastDialog->confirm();
    ASSERT_TRUE(Pump([&] { return checked; }, 0.05f));
    EXPECT_EQ(ABResInfo(ReadPersistent("ABFiles.txt"), false).Version, 3);
}

}  // namespace
}  // namespace Orn
