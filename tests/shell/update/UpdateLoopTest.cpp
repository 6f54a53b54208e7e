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
    struct Pace {
        long frames = 0;  // from the frame of the first start to the frame of the last
        std::size_t files = 0;
        std::size_t mostStartedInAFrame = 0;
    };

    // Updates `count` small files at the given pace and counts the frames the downloads took, on
    // the manual clock at 1/60 s per frame. Between two frames the test lets the transfers of the
    // frame finish (polling the requests, as the next frame's early phase would), so that the count
    // shows the loop's own pacing and not the local server's speed.
    Pace UpdateSmallFiles(int count, std::int32_t slots, std::int32_t startsPerFrame) {
        Settings::DownloadSlots = slots;
        Settings::DownloadStartsPerFrame = startsPerFrame;
        for (int i = 0; i < count; ++i)
            ServeFile("res/f" + std::to_string(i) + ".bundle", Bytes(200 + i % 50, i));
        ServeConfig();
        WriteServerManifest(4);
        ServeVersion(4);

        Tasks::CTaskExtension::Run(CheckThenFlag(mgr, &checked));
        Pace pace;
        bool downloading = false, stored = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!checked && std::chrono::steady_clock::now() < end) {
            StepFrames(1, 1.0f / 60.0f);
            const std::size_t started = engine::WebRequest::PendingCount();
            if (!downloading && mgr->totalSizeVer > 0) downloading = true;
            if (downloading && !stored) {
                ++pace.frames;
                pace.mostStartedInAFrame = std::max(pace.mostStartedInAFrame, started);
            }
            const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (engine::WebRequest::PendingCount() > 0 && std::chrono::steady_clock::now() < drained) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                engine::WebRequest::Poll();
            }
            if (downloading && mgr->needUpdateList.empty() && engine::WebRequest::PendingCount() == 0)
                stored = true;
        }
        EXPECT_TRUE(checked) << "the update did not finish";
        pace.files = serverFiles.size();  // a new device fetches them all
        return pace;
    }

    bool checked = false;
};

// The start budget sets the pace of many small files: a slot that stored its file is handed the
// next one in the next pass, and every pass spends its whole budget, so no frame goes by without
// its starts while entries wait.
TEST_F(UpdateLoopTest, ManySmallFilesTakeOneFrameEachAtTheDefaultPace) {
    const Pace pace = UpdateSmallFiles(1000, 5, 1);
    ASSERT_EQ(pace.files, 1001u);
    EXPECT_LE(static_cast<double>(pace.frames), 1.05 * static_cast<double>(pace.files));
    EXPECT_EQ(pace.mostStartedInAFrame, 1u);
    EXPECT_EQ(ReadPersistent("res/f999.bundle"), serverFiles["res/f999.bundle"]);
}

TEST_F(UpdateLoopTest, RaisedNumbersStartSeveralDownloadsPerFrame) {
    const Pace pace = UpdateSmallFiles(1000, 24, 6);
    ASSERT_EQ(pace.files, 1001u);
    EXPECT_LE(static_cast<double>(pace.frames), 1.05 * static_cast<double>(pace.files) / 6.0);
    EXPECT_EQ(pace.mostStartedInAFrame, 6u);
    for (const auto& [name, bytes] : serverFiles) ASSERT_EQ(ReadPersistent(name), bytes) << name;
}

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
