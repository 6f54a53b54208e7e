/*
 * Drives a download slot, ABDownLoad, against a test HTTP server and checks what reaches the disk,
 * the log and the player. A test serves a body, often with faults on chosen requests, starts
 * DownloadAsync as a root task and pumps frames until the slot reports a stored file, a counted
 * error or a log entry. Notices appear in a dialog reached through mgr->checkUI, which the fixture
 * reads and closes. Entry gives the expected digest and size; an attempt whose bytes disagree with
 * them fails and is retried.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"
#include "shell/update/ABDownLoad.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/util/SceneObjectExtension.h"
#include "tests/shell/update/UpdateTestSupport.h"
#include "tests/support/device/FailingWrites.h"

namespace Orn {
namespace {

using Tasks::CTask;
namespace fs = std::filesystem;
using engine::test::HttpFault;
using testing::Bytes;
using testing::Md5;

class ABDownLoadTest : public testing::UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // A screen with just the dialog, so that the notices can be read.
        engine::SceneObject* root = engine::SceneObject::Create("screen");
        dialog = engine::SceneObject::Create("dialog", &root->GetNode());
        content = dialog->AddComponent<engine::ui::Text>();
        ui = root->AddComponent<VersionCheckUI>();
        ui->goConfirm = dialog;
        ui->txtConfirmContent = content;
        // Download takes a visible dialog for a new notice, so it starts hidden; otherwise the
        // first check would record one that the slot did not show.
        SceneObjectExtension::SetVisible(*dialog, false);
        mgr->checkUI = ui;
    }

    // The digest and size come from the bytes the test expects, not from what the server holds, so
    // a test can make the two disagree.
    std::shared_ptr<ABResFile> Entry(const std::string& name, const std::string& bytes) {
        auto entry = std::make_shared<ABResFile>();
        entry->File = name;
        entry->MD5 = Md5(bytes);
        entry->Size = bytes.size();
        return entry;
    }

    // Runs one download to its stored end, stepping `dt` per frame; collects each notice shown
    // (closing it again, as a player would).
    bool Download(const std::shared_ptr<ABDownLoad>& slot, std::shared_ptr<ABResFile> entry,
                  float dt = 0.25f) {
        Tasks::CTaskExtension::Run(slot->DownloadAsync(std::move(entry), false));
        return Pump(
            [&] {
                // The wait condition also plays the user: it copies the text before the click
                // closes the dialog. The list grows until a test clears it.
                if (ui->IsConfirmVisible()) {
                    notices.push_back(content->GetText());
                    ui->btnConfirm_Click();
                }
                return slot->IsDownload();
            },
            dt);
    }

    engine::SceneObject* dialog = nullptr;
    engine::ui::Text* content = nullptr;
    VersionCheckUI* ui = nullptr;
    std::vector<std::string> notices;
};

TEST_F(ABDownLoadTest, StoresUnderSubfoldersReplacingOldContentAndSlotIsFreeAgain) {
    const std::string bytes = Bytes(10000, 3);
    ServeFile("ui/sub/x.bundle", bytes);
    sandbox.WritePersistentData("Android/ui/sub/x.bundle", "old content that is longer than nothing");
    auto slot = ABDownLoad::Create(server.BaseUrl());
    EXPECT_TRUE(slot->IsCanDownload());
    EXPECT_EQ(slot->ByteDownloaded(), 0u);

    ASSERT_TRUE(Download(slot, Entry("ui/sub/x.bundle", bytes)));
    EXPECT_EQ(ReadPersistent("ui/sub/x.bundle"), bytes);
    EXPECT_TRUE(slot->IsCanDownload());
    EXPECT_EQ(slot->ByteDownloaded(), bytes.size());
    EXPECT_EQ(slot->LastUrl(), server.BaseUrl() + "ui/sub/x.bundle") << "IsCDN: no cache buster";
    EXPECT_TRUE(notices.empty());
    // No temporary file is left beside it.
    EXPECT_EQ(engine::testing::FolderEntries(Persistent() / "ui/sub"), std::set<std::string>{"x.bundle"});
}

TEST_F(ABDownLoadTest, DownloadErrorNoticeAfterEveryFifthConsecutiveError) {
    struct Case {
        int failures;
        std::size_t notices;
    };
    // The expected count is failures / 5 rounded down: 4 gives 0, 5 and 9 give 1, 10 gives 2.
    for (const Case c : {Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{10, 2}}) {
        SCOPED_TRACE(c.failures);
        notices.clear();
        server.ClearFaults();
        server.ClearRequests();
        ServeFile("f.bin", "payload");
        // Requests 1 to c.failures answer 404 and the next one succeeds, hence failures + 1
        // requests in all. The clears above keep the counts of the previous case out.
        server.AddFault("/f.bin", {.status = 404}, 1, c.failures);
        auto slot = ABDownLoad::Create(server.BaseUrl());
        ASSERT_TRUE(Download(slot, Entry("f.bin", "payload")));
        EXPECT_EQ(server.RequestCount("/f.bin"), static_cast<std::size_t>(c.failures) + 1);
        ASSERT_EQ(notices.size(), c.notices);
        for (const auto& notice : notices) EXPECT_NE(notice.find("f.bin"), std::string::npos) << notice;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 "DownLoad Error:" + server.BaseUrl() + "f.bin  HTTP error 404"));
    }
}

TEST_F(ABDownLoadTest, RetryWaitsTwoSecondsAndUsesANewCacheBuster) {
    Settings::IsCDN = false;
    ServeFile("f.bin", "payload");
    server.FailNth("/f.bin", 1, {.status = 500});
    auto slot = ABDownLoad::Create(server.BaseUrl());
    Tasks::CTaskExtension::Run(slot->DownloadAsync(Entry("f.bin", "payload"), false));
    ASSERT_TRUE(Pump([&] { return slot->DownErrorNum() == 1; }));
    // 19 frames of 0.1 s stay just short of the two-second pause, so the second request must not
    // have gone out yet.
    StepFrames(19, 0.1f);  // 1.9 s
    EXPECT_EQ(server.RequestCount("/f.bin"), 1u);
    ASSERT_TRUE(Pump([&] { return slot->IsDownload(); }, 0.1f));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].query.starts_with("t=")) << requests[1].query;
}

TEST_F(ABDownLoadTest, DigestMismatchSharesTheCounterWithDownloadErrors) {
    ServeFile("f.bin", "payload");
    server.AddFault("/f.bin", {.status = 404}, 1, 2);
    // Requests 1 and 2 fail with 404 and the third arrives with a damaged body. Two 404s are below
    // the limit of five, so the single notice must be the one for the digest.
    server.FailNth("/f.bin", 3, {.corruptAt = 0});
    auto slot = ABDownLoad::Create(server.BaseUrl());
    ASSERT_TRUE(Download(slot, Entry("f.bin", "payload")));
    ASSERT_EQ(notices.size(), 1u);
    // fmt checks format strings at compile time, so one that comes from a function needs
    // fmt::runtime.
    EXPECT_EQ(notices[0], fmt::format(fmt::runtime(VerCheckLang::Version_Update_MD5Error()), "f.bin"));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "文件MD5值错误 配置MD5:" + Md5("payload") + "  实际下载MD5:"));
}

TEST_F(ABDownLoadTest, EveryStoringFailureIsShownAndRetriedWithANewDownload) {
    ServeFile("f.bin", "payload");
    sandbox.WritePersistentData("Android/f.bin", "old");
    // The first two attempts to store fail, each after a full download, so three requests are
    // made. Unlike download errors, a storing failure shows its notice the first time.
    engine::testing::FailingWrites failing(engine::FileFaultStage::Write, 2);
    auto slot = ABDownLoad::Create(server.BaseUrl());
    ASSERT_TRUE(Download(slot, Entry("f.bin", "payload")));
    EXPECT_EQ(notices, std::vector<std::string>(2, VerCheckLang::Version_Update_SaveError()));
    EXPECT_EQ(server.RequestCount("/f.bin"), 3u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "文件保存失败！！！！f.bin\n"));
    EXPECT_EQ(ReadPersistent("f.bin"), "payload");
}

TEST_F(ABDownLoadTest, NewEntryStartsWithZeroCountersAndConfigAsksForARebuild) {
    ServeFile("Config", "db bytes");
    ServeFile("other", "x");
    server.AddFault("/other", {.status = 404}, 1, 3);
    auto& prefs = engine::Device::Current().GetPreferences();
    prefs.SetString("CONFIG_MD5", "old");
    auto slot = ABDownLoad::Create(server.BaseUrl());
    ASSERT_TRUE(Download(slot, Entry("other", "x")));
    // The count survives a successful end and starts again with the next entry: with a
    // carried-over 3 the check after Config would see 4.
    EXPECT_EQ(slot->DownErrorNum(), 3);
    EXPECT_TRUE(prefs.HasKey("CONFIG_MD5")) << "only Config asks for a rebuild";

    server.AddFault("/Config", {.status = 404}, 1, 1);
    ASSERT_TRUE(Download(slot, Entry("Config", "db bytes")));
    EXPECT_EQ(slot->DownErrorNum(), 1) << "the count of the earlier entry was not carried over";
    EXPECT_FALSE(prefs.HasKey("CONFIG_MD5"));
}

TEST_F(ABDownLoadTest, NamesFromTheServerNeverOverwriteTheShellsFiles) {
    server.SetBody("/ABFiles.txt", "x");
    // The digest and size match the served body, so the name alone makes the storing fail.
    auto slot = ABDownLoad::Create(server.BaseUrl());
    Tasks::CTaskExtension::Run(slot->DownloadAsync(Entry("ABFiles.txt", "x"), false));
    ASSERT_TRUE(
        Pump([&] { return log.Contains(engine::LogLevel::Error, "文件保存失败！！！！ABFiles.txt"); }));
    EXPECT_FALSE(std::filesystem::exists(Persistent() / "ABFiles.txt"));
    CTaskMgr::I->StopAll();
}

// An interrupted body is continued where it stopped: the second request asks for the rest with a
// range and the server sends only that.
TEST_F(ABDownLoadTest, AnInterruptedDownloadResumesWithARangeRequest) {
    const std::string bytes = Bytes(200000, 5);
    ServeFile("big.bundle", bytes);
    // The first reply breaks off after 150000 of 200000 bytes. The resume point may lie lower,
    // because bytes sent need not all have been written, hence the bounds below instead of an
    // equality.
    server.FailNth("/big.bundle", 1, {.truncateAfter = 150000});
    auto slot = ABDownLoad::Create(server.BaseUrl());
    auto entry = Entry("big.bundle", bytes);
    ASSERT_TRUE(Download(slot, entry));
    EXPECT_EQ(ReadPersistent("big.bundle"), bytes);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "");
    ASSERT_TRUE(requests[1].range.starts_with("bytes=")) << requests[1].range;
    // Skips the six characters of "bytes="; stoull then stops at the dash, so "bytes=150000-"
    // gives 150000.
    const std::uint64_t from = std::stoull(requests[1].range.substr(6));
    EXPECT_GT(from, 0u);
    EXPECT_LE(from, 150000u);
    EXPECT_FALSE(fs::exists(ABDownLoad::PartialPath(*entry))) << "the partial became the file";
}

// A partial file left by a killed process is continued by the next one; one of another release
// (same name, other digest) is never appended to.
TEST_F(ABDownLoadTest, APartialFromAnEarlierProcessIsContinuedOnlyForTheSameEntry) {
    const std::string bytes = Bytes(50000, 6);
    ServeFile("f.bin", bytes);
    auto entry = Entry("f.bin", bytes);
    // std::ofstream does not create folders, so this comes first. The temporary stream closes at
    // the end of its statement, which puts the partial on disk before the slot starts.
    fs::create_directories(ABDownLoad::PartialFolder());
    std::ofstream(ABDownLoad::PartialPath(*entry), std::ios::binary) << bytes.substr(0, 30000);
    // Same name and size but other bytes: only the digest differs, so it must be part of the
    // partial's path.
    auto older = Entry("f.bin", Bytes(50000, 7));
    EXPECT_NE(ABDownLoad::PartialPath(*older), ABDownLoad::PartialPath(*entry));

    auto slot = ABDownLoad::Create(server.BaseUrl());
    ASSERT_TRUE(Download(slot, entry));
    EXPECT_EQ(ReadPersistent("f.bin"), bytes);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].range, "bytes=30000-");
}

// Every wrong answer of the server ends in the slot's retry path, with the partial discarded where
// it cannot be continued, and the file is stored once the server is mended.
TEST_F(ABDownLoadTest, WrongRepliesAreFailedAttemptsAndNeverStoreWrongBytes) {
    const std::string bytes = Bytes(40000, 8);
    struct Case {
        const char* name;
        std::string served;  // what the server holds for the entry
        HttpFault fault;
        bool keepsPartial;  // whether the failed attempt leaves bytes to continue
    };
    // A partial is kept when it can be a true beginning of the entry: too short or stalled. After
    // too many bytes or a wrong digest it goes, and a silent server leaves nothing.
    const Case cases[] = {
        {"a body longer than its entry", bytes + "extra", {}, false},
        {"a body longer than its entry, no length", bytes + Bytes(100000, 9), {.endless = true}, false},
        {"a body shorter than its entry", bytes.substr(0, 30000), {}, true},
        {"a wrong digest", Bytes(40000, 10), {}, false},
        {"a server that stalls in the middle", bytes, {.stallAfter = 20000}, true},
        {"a server that accepts and says nothing", bytes, {.delay = std::chrono::seconds(30)}, false},
    };
    // This limit is real time and cuts the stalled cases short; the 30-second delay would
    // otherwise hold up the test.
    Settings::WebStallTimeout = std::chrono::milliseconds(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name and one entry digest, so a partial or stored file left
        // behind would change the next case.
        fs::remove_all(ABDownLoad::PartialFolder());
        fs::remove(fs::path(Settings::PersistentDataPath()) / "f.bin");
        server.ClearFaults();
        server.ClearRequests();
        ServeFile("f.bin", c.served);
        server.FailNth("/f.bin", 1, c.fault);
        auto entry = Entry("f.bin", bytes);
        auto slot = ABDownLoad::Create(server.BaseUrl());
        Tasks::CTaskExtension::Run(slot->DownloadAsync(entry, false));
        // Steps of 0.05 s need 40 frames for the two-second pause, so the pump stops inside it and
        // the partial is seen before the retry touches it.
        ASSERT_TRUE(Pump([&] { return slot->DownErrorNum() == 1; }, 0.05f));
        EXPECT_FALSE(slot->IsDownload());
        EXPECT_FALSE(fs::exists(fs::path(Settings::PersistentDataPath()) / "f.bin"));
        const auto partial = ABDownLoad::PartialPath(*entry);
        EXPECT_EQ(fs::exists(partial) && fs::file_size(partial) > 0, c.keepsPartial);
        if (fs::exists(partial)) {
            EXPECT_LE(fs::file_size(partial), bytes.size());
        }
        // Mended: the retry (after its pause of game time) stores the right file.
        ServeFile("f.bin", bytes);
        // The planned fault covered only request 1, so the retry gets the right body, either whole
        // or from the end of the kept partial.
        ASSERT_TRUE(Pump([&] { return slot->IsDownload(); }, 0.25f));
        EXPECT_EQ(ReadPersistent("f.bin"), bytes);
        CTaskMgr::I->StopAll();
    }
}

}  // namespace
}  // namespace Orn
