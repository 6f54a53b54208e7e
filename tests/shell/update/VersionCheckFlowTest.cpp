/*
 * Runs the start-up update check of VersionCheckMgr from end to end against a local HTTP server
 * and a sandboxed device, and judges it by the requests made, the files stored, the log and the
 * dialogs raised. A typical test prepares the server's files, manifest and version record, places
 * shipped or stored data in the sandbox, starts the check as a task and pumps frames until the
 * check returns or a dialog is counted. A dialog suspends the flow, so tests call its recorded
 * callbacks directly to go on or to quit. Tests that loop over cases stop the tasks between them,
 * because the manager, server, sandbox and log are shared by all cases of one test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "engine/app/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"
#include "shell/app/BootPhases.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/update/detail/UpdateScreen.h"
#include "shell/util/SceneObjectExtension.h"
#include "tests/shell/update/UpdateTestSupport.h"

namespace Orn {
namespace {

namespace fs = std::filesystem;
using Tasks::CTask;
using testing::Bytes;
using testing::CheckThenFlag;
using testing::Md5;

// Hands a coroutine's result to plain test code. The optional stays empty while the request runs,
// which keeps "no answer yet" apart from an answer of false. The pointer is written after a
// suspension, so the target has to outlive the task; callers pump until it is filled before they
// leave its scope.
CTask<> CheckRemoteUpdateInto(VersionCheckMgr* mgr, std::optional<bool>* answer) {
    *answer = co_await mgr->CheckRemoteUpdate();
}

class VersionCheckFlowTest : public testing::UpdateTest {
protected:
    // Runs Check as a root; `checked` turns true when it returns.
    void RunCheck() { Tasks::CTaskExtension::Run(CheckThenFlag(mgr, &checked)); }
    // Nothing here clears `checked`, so a test that starts another check after a completed one has
    // to set it back to false first, or the wait is satisfied by the earlier run.
    bool PumpUntilChecked() {
        return Pump([&] { return checked; }, 0.05f);
    }
    // Counts from the moment of the call, so a dialog raised before it is not noticed. The wait
    // also ends when the check completes without a dialog: true alone does not prove that one
    // appeared, and a test that depends on this compares dialogCount as well.
    bool PumpUntilDialog() {
        const int before = mgr->dialogCount;
        return Pump([&] { return mgr->dialogCount != before || checked; }, 0.05f);
    }
    // The two local manifests share a relative path but lie in different roots: this one ships
    // inside the package, the stored one is written to the device's data folder by updates.
    void ShipManifest(const std::string& text) { sandbox.WriteStreamingAsset("Android/ABFiles.txt", text); }
    void StoreManifest(const std::string& text) { sandbox.WritePersistentData("Android/ABFiles.txt", text); }
    // Looks up the table that maps a bundle name to the address it is loaded from. It uses find
    // because operator[] would add an empty entry to the shared table; an unknown name gives an
    // empty string.
    std::string Located(const std::string& file) {
        const auto& table = AssetBundles::AssetBundleManager::assetBundleURL;
        const auto it = table.find(file);
        return it == table.end() ? std::string() : it->second;
    }

    void CompareNewestLocal(int shipped, int stored, int serverVersion);

    bool checked = false;
};

// Neither a shipped nor a stored manifest exists here, so all three served files (the two bundles
// and Config) count as missing.
TEST_F(VersionCheckFlowTest, FirstStartFetchesEveryFileStoresTheManifestAndOpensTheDatabase) {
    ServeFile("ui/main", Bytes(3000, 1));
    ServeFile("scene/a/b.bundle", Bytes(70000, 2));
    ServeConfig();
    WriteServerManifest(3);
    ServeVersion(3);

    RunCheck();
    ASSERT_TRUE(PumpUntilChecked()) << "dialogs: " << mgr->dialogCount;
    EXPECT_EQ(mgr->dialogCount, 0);
    // Three things must agree for a file: the stored bytes match the served ones, one request was
    // enough, and the address table points into the data folder rather than the package.
    for (const auto& [name, bytes] : serverFiles) {
        EXPECT_EQ(Md5(ReadPersistent(name)), Md5(bytes)) << name;
        EXPECT_EQ(server.RequestCount("/" + name), 1u) << name;
        EXPECT_EQ(Located(name), Settings::PersistentDataPath() + name);
    }
    // The manifest is parsed back from disk, not taken from memory. Its header version of 3 also
    // shows that the final write took place, since an unfinished update is stored with version 0.
    const ABResInfo stored(ReadPersistent("ABFiles.txt"), false);
    EXPECT_EQ(stored.Version, 3);
    EXPECT_EQ(stored.dicFileInfo.size(), serverFiles.size());
    EXPECT_EQ(mgr->ResVersion, 3);
    EXPECT_FALSE(mgr->IsUseStreamingConfig);
    ASSERT_TRUE(sqlite->Connection());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "需要更新资源数：3"));
}

TEST_F(VersionCheckFlowTest, ShippedManifestAsNewAsTheServerIsUsedWithoutReadingTheStoredOne) {
    ServeConfig();
    WriteServerManifest(12);
    ServeVersion(12);
    // A manifest starts with a "version|data" line, followed by "name|digest|size" lines. Version
    // 12 equals the server's 12, so there is nothing to compare. "ui/main" is listed without being
    // placed in the package, while Config has to exist there because the database is built from
    // it.
    ShipManifest("12|d\nui/main|" + Md5("x") + "|1\nConfig|" + Md5(serverFiles["Config"]) + "|5\n");
    sandbox.WriteStreamingAsset("Android/Config", serverFiles["Config"]);
    StoreManifest("garbage without a bar");  // would log an error if it were read

    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Use StreamingAssets"));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "Stored manifest"));
    // With equal versions the version record alone settles the matter, so the server's resource
    // list is not requested.
    EXPECT_EQ(server.RequestCount("/ABFiles.txt"), 0u);
    EXPECT_EQ(Located("ui/main"), Settings::StreamingAssetsPath() + "ui/main");
    EXPECT_TRUE(mgr->IsUseStreamingConfig);
    EXPECT_EQ(mgr->ResVersion, 12);
}

// Server: "a" (unchanged for the newer local manifest) and a new "b". The older of shipped and stored
// lists "a" with an old digest, so fetching "a" would show that the wrong manifest was compared.
void VersionCheckFlowTest::CompareNewestLocal(int shipped, int stored, int serverVersion) {
    // The outcome is read from "a": the newer local manifest carries its true digest, the older
    // one the digest of "old". With 10 shipped, 11 stored and 12 on the server, the stored list
    // wins, "a" is current and only "b" is fetched. Comparing with the shipped list would see a
    // changed digest and request "a".
    const std::string a = Bytes(500, 1), b = Bytes(600, 2);
    ServeFile("a", a);
    ServeFile("b", b);
    ServeConfig();
    WriteServerManifest(serverVersion);
    ServeVersion(serverVersion);
    const bool shippedWins = shipped > stored;
    ShipManifest(std::to_string(shipped) + "|d\na|" + Md5(shippedWins ? a : "old") + "|500\n");
    // Lines of the device's own manifest have two more fields than shipped ones: a flag and the
    // resource version the entry belongs to.
    StoreManifest(std::to_string(stored) + "|d\na|" + Md5(shippedWins ? "old" : a) + "|500|False|" +
                  std::to_string(stored) + "\n");
    // When the shipped manifest wins, the data folder still holds an outdated "a". The address
    // checked below must then point into the package, or the old copy would hide the newer shipped
    // one.
    sandbox.WritePersistentData("Android/a", shippedWins ? "old" : a);

    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(server.RequestCount("/a"), 0u);
    EXPECT_EQ(server.RequestCount("/b"), 1u);
    EXPECT_EQ(Located("a"),
              (shippedWins ? Settings::StreamingAssetsPath() : Settings::PersistentDataPath()) + "a");
    EXPECT_EQ(ABResInfo(ReadPersistent("ABFiles.txt"), false).Version, serverVersion);
}

TEST_F(VersionCheckFlowTest, StoredManifestNewerThanShippedIsCompared) {
    // Stored 11 beats shipped 10, so "a" is expected in the data folder.
    CompareNewestLocal(10, 11, 12);
}

TEST_F(VersionCheckFlowTest, ShippedManifestOfAnUpdatedApplicationIsCompared) {
    // An application update brought a package with version 12 over a device that stored 11, so "a"
    // is expected in the package although an older copy lies in the data folder.
    CompareNewestLocal(12, 11, 13);
}

TEST_F(VersionCheckFlowTest, VersionCheckOffUsesTheShippedManifestWithoutAnyRequest) {
    Settings::IsVersionCheck = false;
    // With the check switched off nothing may be fetched, so the configuration has to ship with
    // the package; the server gets no files at all, and a single request would fail the test.
    const std::string config = testing::MakeConfigSource({{"t", {"x"}}}, sandbox.Root() / "s.db");
    sandbox.WriteStreamingAsset("Android/Config", config);
    ShipManifest("4|d\nui/main|" + Md5("x") + "|1\nConfig|" + Md5(config) + "|" +
                 std::to_string(config.size()) + "\n");

    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Not open Version Check!"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Use StreamingAssets"));
    EXPECT_EQ(Located("ui/main"), Settings::StreamingAssetsPath() + "ui/main");
    EXPECT_TRUE(mgr->IsUseStreamingConfig);
}

TEST_F(VersionCheckFlowTest, InterruptedUpdateResumesAndFinishedFilesAreNotFetchedAgain) {
    const std::string a = Bytes(4000, 1), b = Bytes(5000, 2);
    ServeFile("a", a);
    ServeFile("b", b);
    ServeConfig();
    WriteServerManifest(5);
    ServeVersion(5);
    // As an interrupted run leaves it: "a" stored and recorded, "b" stored after the last write.
    StoreManifest("0|data\na|" + Md5(a) + "|4000|False|5\nb||5000|False|0\nConfig||1|False|0\n");
    // Both files hold the right bytes, but the manifest vouches only for "a". "b" has an empty
    // digest and version 0 there, so it can be spared a download only by looking at the file
    // itself. Config has neither a digest nor a file and is the one request expected. The header's
    // 0 marks the whole update as unfinished, and it becomes 5 at the end.
    sandbox.WritePersistentData("Android/a", a);
    sandbox.WritePersistentData("Android/b", b);

    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(server.RequestCount("/a"), 0u);
    EXPECT_EQ(server.RequestCount("/b"), 0u);
    EXPECT_EQ(server.RequestCount("/Config"), 1u);
    EXPECT_EQ(ABResInfo(ReadPersistent("ABFiles.txt"), false).Version, 5);
}

TEST_F(VersionCheckFlowTest, BadVersionRepliesEndInTheRetryDialogAndConfirmRetries) {
    ServeConfig();
    WriteServerManifest(1);
    struct Case {
        const char* body;
        const char* logged;
        bool platformError;
    };
    // The first four bodies cannot be read as a version record: empty, cut off, a version given as
    // text instead of a number, and bytes that are not UTF-8. The fifth parses but lacks the
    // address. A literal null is valid JSON without a record, so it gets the platform message, and
    // no log text is expected for it.
    const Case cases[] = {
        {"", "unreadable", false},
        {"{\"ResVersion\": 1", "unreadable", false},
        {"{\"ResVersion\": \"1\", \"ResURL\": \"http://x/\"}", "unreadable", false},
        {"{\"ResURL\": \"\xff\xfe\"}", "unreadable", false},
        {"{\"ResVersion\": 1}", "has no ResURL", false},
        {"null", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.SetBody("/Version_Android.txt", c.body);
        log.Clear();
        // Started without the `checked` wrapper, so the wait below can be ended by a new dialog
        // but not by a finished check.
        Tasks::CTaskExtension::Run(mgr->Check());
        ASSERT_TRUE(PumpUntilDialog());
        ASSERT_TRUE(mgr->lastDialog);
        EXPECT_EQ(mgr->lastDialog->content, c.platformError ? VerCheckLang::Version_Platform_Error()
                                                            : VerCheckLang::Request_Version_Error());
        EXPECT_EQ(mgr->lastDialog->title, VerCheckLang::ErrorTitle());
        EXPECT_TRUE(mgr->lastDialog->isAlert);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged));
        }
        // The check is still waiting for an answer to its dialog. Stopping it keeps it from
        // running beside the check of the next case.
        CTaskMgr::I->StopAll();
    }
    // Confirming after the server was mended goes on from the version request.
    server.SetBody("/Version_Android.txt", "not json");
    // The failing reply is in place when the check starts and is replaced while the dialog is
    // open, so success after confirm() proves that the version was requested again rather than the
    // old reply reused.
    RunCheck();
    ASSERT_TRUE(PumpUntilDialog());
    ServeVersion(1);
    mgr->lastDialog->confirm();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(mgr->ResVersion, 1);
}

// Kept at namespace scope so that the observer lambda can reach it without a capture. It outlives
// a single test, hence the clear before use.
std::vector<std::pair<BootPhase, bool>> phaseMarks;

TEST_F(VersionCheckFlowTest, AFailedVersionRequestStillLeavesItsPhase) {
    ServeConfig();
    WriteServerManifest(1);
    server.SetBody("/Version_Android.txt", "not json");
    phaseMarks.clear();
    BootPhases::SetObserver([](BootPhase phase, bool enters) { phaseMarks.emplace_back(phase, enters); });
    RunCheck();
    const bool dialog = PumpUntilDialog();
    // Removed before the assertion, because a failing ASSERT returns at once and would leave the
    // observer recording the phases of later tests.
    BootPhases::SetObserver(nullptr);
    ASSERT_TRUE(dialog);
    // Order matters as much as content: both phases are closed, and the version request is left
    // although it failed, before the test sees its dialog.
    const std::vector<std::pair<BootPhase, bool>> expected{{BootPhase::UpdateScreen, true},
                                                           {BootPhase::UpdateScreen, false},
                                                           {BootPhase::VersionRequest, true},
                                                           {BootPhase::VersionRequest, false}};
    EXPECT_EQ(phaseMarks, expected);
}

// A version server that never answers, stops half way or sends without end meets the request
// error's retry dialog, in short order and without holding what it sends.
TEST_F(VersionCheckFlowTest, StalledOrOversizedVersionRepliesEndInTheRetryDialog) {
    ServeConfig();
    WriteServerManifest(1);
    // Shortened so that the stalled cases end quickly; the server's delay of 30 s is far longer,
    // which makes the timeout the thing that ends the wait.
    Settings::WebStallTimeout = std::chrono::milliseconds(200);
    const std::string record = R"({"ResVersion": 1, "ResURL": ")" + server.BaseUrl() + R"("})";
    struct Case {
        const char* name;
        std::string body;
        engine::test::HttpFault fault;
        const char* logged;
    };
    // The body is a valid record in all four cases, so the fault or the size is the sole reason
    // for refusal. The 70 * 1024 = 71680 trailing spaces leave the JSON readable, which means a
    // reader without a limit would accept that reply.
    const Case cases[] = {
        {"accepts and says nothing", record, {.delay = std::chrono::seconds(30)}, "Timed out"},
        {"half a reply, then nothing", record, {.stallAfter = 10}, "Timed out"},
        {"a reply over the cap", record + std::string(70 * 1024, ' '), {}, "Reply too large"},
        {"a reply without end", record, {.endless = true}, "Reply too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults from the previous case are dropped first, so that the logged reason belongs to
        // the fault added here.
        server.ClearFaults();
        server.SetBody("/Version_Android.txt", c.body);
        server.AddFault("/Version_Android.txt", c.fault);
        log.Clear();
        const auto start = std::chrono::steady_clock::now();
        RunCheck();
        ASSERT_TRUE(PumpUntilDialog());
        // Real time, not game time: 10 s is well under the 30 s delay, so passing shows that the
        // request was given up instead of waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(mgr->lastDialog->content, VerCheckLang::Request_Version_Error());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged));
        CTaskMgr::I->StopAll();
    }
    // Once the server answers again, the check goes through.
    server.ClearFaults();
    ServeVersion(1);
    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
}

TEST_F(VersionCheckFlowTest, ForcedUpdateComparesVersionsNumerically) {
    struct Case {
        const char* app;
        const char* remote;
        bool forced;
        bool blocked;
    };
    // Parts are compared as numbers from left to right: "1.2.0" is below "1.10.0" because 2 < 10,
    // although a text comparison says the opposite. A missing part counts as zero, so "1.2" is not
    // below "1.2.0". A lower application version blocks only together with the forced flag, as the
    // two "1.0.0" cases show.
    for (const Case c : {Case{"1.2.0", "1.10.0", true, true}, Case{"1.0.9", "1.0.10", true, true},
                         Case{"1.0.10", "1.0.9", true, false}, Case{"1.10.0", "1.2.0", true, false},
                         Case{"1.2", "1.2.0", true, false}, Case{"1.0.0", "1.0.1", false, false},
                         Case{"1.0.0", "1.0.1", true, true}}) {
        SCOPED_TRACE(std::string(c.app) + " vs " + c.remote);
        engine::Device::Current().GetProfile().appVersion = c.app;
        // Port 1 is unreachable on purpose. A check that is not blocked then fails at its next
        // request and raises a different dialog, so both outcomes end in a dialog and its text
        // tells them apart.
        server.SetBody("/Version_Android.txt",
                       std::string("{\"AppVersion\":\"") + c.remote +
                           "\",\"IsForcedUpdate\":" + (c.forced ? "true" : "false") +
                           ",\"ResURL\":\"http://127.0.0.1:1/\",\"AppDownloadURL\":\"http://dl/\"}");
        const int before = mgr->dialogCount;
        log.Clear();
        RunCheck();
        // Not blocked: the check goes on to the manifest request of the unreachable resource URL.
        ASSERT_TRUE(PumpUntilDialog());
        ASSERT_NE(mgr->dialogCount, before);
        EXPECT_EQ(mgr->lastDialog->content == VerCheckLang::Version_Low(), c.blocked);
        if (c.blocked) {
            mgr->lastDialog->confirm();
            // Confirming a forced update leaves the game: it opens the download address from the
            // record and asks the application to quit.
            EXPECT_EQ(engine::Device::Current().GetOpenedURLs().back(), "http://dl/");
            EXPECT_TRUE(engine::Device::Current().IsQuitRequested());
        }
        CTaskMgr::I->StopAll();
    }
}

TEST_F(VersionCheckFlowTest, MobileDataAsksWithTheRemainingSizeAndCancelQuits) {
    // The size is 3 MiB, large enough to dominate the total that the question shows.
    const std::string a = Bytes(3 * 1024 * 1024, 1);
    ServeFile("a", a);
    ServeFile("b", Bytes(2048, 2));
    ServeConfig();
    WriteServerManifest(2);
    ServeVersion(2);
    // "b" already fetched by an interrupted run of the same version: not part of the remaining size.
    StoreManifest("0|d\nb|" + Md5(serverFiles["b"]) + "|2048|False|2\n");
    sandbox.WritePersistentData("Android/b", serverFiles["b"]);
    engine::Device::Current().SetReachability(engine::Reachability::CarrierData);

    RunCheck();
    ASSERT_TRUE(PumpUntilDialog());
    ASSERT_TRUE(mgr->lastDialog);
    EXPECT_FALSE(mgr->lastDialog->isAlert);
    EXPECT_EQ(mgr->lastDialog->title, VerCheckLang::Version_Update_Confirm_Title());
    // The total covers the whole update and downSizeVer the part already on the device, so the
    // difference leaves out the 2048 bytes of "b". What remains is "a" with 3145728 bytes plus
    // Config.
    const std::uint64_t remaining = mgr->totalSizeVer - mgr->downSizeVer;
    EXPECT_EQ(remaining, a.size() + serverFiles["Config"].size());
    EXPECT_NE(mgr->lastDialog->content.find(VersionCheckMgr::getSizeString(remaining)), std::string::npos);
    EXPECT_EQ(server.RequestCount("/a"), 0u) << "nothing is fetched before the player agrees";

    // Copied so that both callbacks of this question stay callable even if lastDialog changes
    // meanwhile.
    auto question = *mgr->lastDialog;
    question.cancel();
    // Quitting is a recorded request on the test device and does not end the process, so the same
    // question can still be confirmed afterwards to show that the download then starts.
    EXPECT_TRUE(engine::Device::Current().IsQuitRequested());
    question.confirm();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(Md5(ReadPersistent("a")), Md5(a));
}

TEST_F(VersionCheckFlowTest, RefusedRemoteManifestSaysTheListIsInvalidAndLeavesCorrectFilesUntouched) {
    const std::string a = Bytes(100, 1);
    ServeConfig();
    ServeVersion(9);
    StoreManifest("1|d\na|" + Md5(a) + "|100|False|1\n");
    const auto stored = sandbox.WritePersistentData("Android/a", a);
    struct Case {
        const char* manifest;
        const char* logged;  // the log names the line
    };
    // Lines are counted from 1 and include the header and blank lines: in the last case the header
    // is 1, "b" is 2, the blank line is 3 and "sub/" is 4. Refused are an empty list, a size that
    // is no number, a path leading upwards, an absolute path, the manifest's own name and a name
    // ending in a slash. One bad line rejects the list as a whole, even after good ones.
    const Case cases[] = {
        {"", "manifest line 1"},
        {"9|d\na|x|notanumber\n", "manifest line 2"},
        {"9|d\nb|x|1\n../evil|x|1\n", "manifest line 3"},
        {"9|d\n/etc/passwd|x|1\n", "manifest line 2"},
        {"9|d\nABFiles.txt|x|1\n", "manifest line 2"},
        {"9|d\nb|x|1\n\nsub/|x|1\n", "manifest line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        server.SetBody("/ABFiles.txt", c.manifest);
        checked = false;
        log.Clear();
        RunCheck();
        ASSERT_TRUE(PumpUntilDialog());
        EXPECT_EQ(mgr->lastDialog->content, detail::Text(detail::UpdateText::Manifest_Invalid));
        EXPECT_FALSE(mgr->lastDialog->isAlert) << "retry and quit";
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Remote manifest"));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged));
        // "a" is missing from the refused lists, yet it must survive along with the stored
        // manifest's version 1: a list is checked completely before anything on the device
        // changes.
        EXPECT_EQ(engine::ReadWholeFile(stored), a);
        EXPECT_EQ(ABResInfo(ReadPersistent("ABFiles.txt"), false).Version, 1);
        CTaskMgr::I->StopAll();
    }
    // Retry asks for the list again; cancel quits.
    const auto dialog = *mgr->lastDialog;
    const std::size_t before = server.RequestCount("/ABFiles.txt");
    // The check that raised this dialog was already stopped by StopAll, so the callback has to
    // start the next request by itself. One more request for the list and another dialog are
    // expected.
    dialog.confirm();
    ASSERT_TRUE(PumpUntilDialog());
    EXPECT_EQ(server.RequestCount("/ABFiles.txt"), before + 1);
    dialog.cancel();
    EXPECT_TRUE(engine::Device::Current().IsQuitRequested());
}

TEST_F(VersionCheckFlowTest, ResourceAddressesMustBeHttpOrHttps) {
    ServeConfig();
    // Version, manifest and configuration are all served, which leaves the address in the record
    // as the reason for refusal.
    WriteServerManifest(3);
    for (const char* resUrl : {"file:///etc/", "/etc/", "ftp://127.0.0.1/", "javascript:alert(1)"}) {
        SCOPED_TRACE(resUrl);
        server.SetBody("/Version_Android.txt",
                       std::string("{\"ResVersion\": 3, \"ResURL\": \"") + resUrl + "\"}");
        log.Clear();
        const int before = mgr->dialogCount;
        RunCheck();
        ASSERT_TRUE(PumpUntilDialog());
        ASSERT_NE(mgr->dialogCount, before);
        EXPECT_EQ(mgr->lastDialog->content, detail::Text(detail::UpdateText::Version_Info_Invalid));
        EXPECT_FALSE(mgr->lastDialog->isAlert);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "is not an http or https address"));
        // The address is judged before use, so the list is not requested from it or from the
        // server that sent the record.
        EXPECT_EQ(server.RequestCount("/ABFiles.txt"), 0u);
        CTaskMgr::I->StopAll();
    }
}

TEST_F(VersionCheckFlowTest, TheServersManifestIsUsedOnlyWithAValidSignatureOfItsOwnVersion) {
    const std::string a = Bytes(100, 1);
    // The server's "a" differs from the device's in content though not in length. If a list naming
    // the new digest were accepted, a request for "a" would give it away.
    ServeFile("a", Bytes(100, 7));
    ServeConfig();
    ServeVersion(9);
    StoreManifest("1|d\na|" + Md5(a) + "|100|False|1\n");
    const auto stored = sandbox.WritePersistentData("Android/a", a);
    const std::string current = "9|d\na|" + Md5(Bytes(100, 7)) + "|100\n";
    struct Case {
        const char* attack;
        std::string manifest;
        std::optional<std::string> signature;  // nullopt: no signature file at all
        const char* reason;
    };
    // The last case carries a signature that is valid for its own text, so the signature check
    // alone would pass it; the comparison of version 7 with the announced 9 refuses it. The 128
    // letters "z" have the right length, which leaves the hex digit rule to catch them.
    const Case cases[] = {
        {"no signature", current, std::nullopt, "signature"},
        {"signed with a foreign key", current, engine::test::ForeignManifestSignature(current),
         "does not match the build's manifest key"},
        {"a signature of another manifest", current,
         engine::test::DevelopmentManifestSignature("9|d\na|" + Md5(a) + "|100\n"),
         "does not match the build's manifest key"},
        {"not a signature", current, std::string(128, 'z'), "not 128 hex digits"},
        {"an older release's signed manifest replayed under the new version", "7|d\na|" + Md5(a) + "|100\n",
         engine::test::DevelopmentManifestSignature("7|d\na|" + Md5(a) + "|100\n"),
         "manifest of resource version 7, not of the server's version 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        server.SetBody("/ABFiles.txt", c.manifest);
        // Switches off the server's own signing so that the case decides what signature, if any,
        // goes with the list.
        server.SignManifests(false);
        if (c.signature) server.SetBody("/ABFiles.txt.sig", *c.signature);
        log.Clear();
        checked = false;
        RunCheck();
        ASSERT_TRUE(PumpUntilDialog());
        // The refused-manifest dialog ("the server's resource list is invalid ...").
        EXPECT_EQ(mgr->lastDialog->content, detail::Text(detail::UpdateText::Manifest_Invalid));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.reason)) << c.reason;
        // Nothing was fetched under the refused manifest; the device's files are as they were.
        EXPECT_EQ(server.RequestCount("/a"), 0u);
        EXPECT_EQ(engine::ReadWholeFile(stored), a);
        EXPECT_EQ(ABResInfo(ReadPersistent("ABFiles.txt"), false).Version, 1);
        CTaskMgr::I->StopAll();
        // Requests are forgotten between cases, so the count of zero for "a" speaks for one case
        // at a time.
        server.ClearRequests();
    }
}

TEST_F(VersionCheckFlowTest, MissingStoredFileIsFetchedAgainEvenWhenTheManifestIsCurrent) {
    const std::string a = Bytes(100, 1);
    ServeFile("a", a);
    ServeConfig();
    WriteServerManifest(4);
    ServeVersion(4);
    // Versions and digests all agree with the server, so the absent file "a" is the one reason to
    // download. Config is listed with a size of 1, less than any zlib stream, and is still left
    // alone: a listed size that differs from the file does not cause a fetch.
    StoreManifest("4|d\na|" + Md5(a) + "|100|False|4\nConfig|" + Md5(serverFiles["Config"]) + "|1|False|4\n");
    sandbox.WritePersistentData("Android/Config", serverFiles["Config"]);

    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(server.RequestCount("/a"), 1u);
    EXPECT_EQ(ReadPersistent("a"), a);
    EXPECT_EQ(server.RequestCount("/Config"), 0u);
}

TEST_F(VersionCheckFlowTest, DamagedFileMarkedForRepairIsFetchedAtTheNextStart) {
    const std::string a = Bytes(100, 1);
    ServeFile("a", a);
    ServeConfig();
    WriteServerManifest(4);
    ServeVersion(4);
    StoreManifest("4|d\na|" + Md5(a) + "|100|False|4\nConfig|" + Md5(serverFiles["Config"]) + "|1|False|4\n");
    sandbox.WritePersistentData("Android/a", "damaged");
    sandbox.WritePersistentData("Android/Config", serverFiles["Config"]);

    // The stored manifest lists the correct digest and version for "a", so the lists give no hint
    // of the damaged bytes on disk. The mark has to be set before the check starts, since the
    // check is what acts on it.
    VersionCheckMgr::RepairAtNextStart("a");
    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(ReadPersistent("a"), a);
    EXPECT_EQ(server.RequestCount("/a"), 1u);
}

TEST_F(VersionCheckFlowTest, CheckRemoteUpdateReadsOneRecordOrAnArray) {
    struct Case {
        const char* body;
        bool expected;
    };
    // The answer is true when the record for this platform, matched without regard to case, is
    // forced and has a higher version than the current 7. Version 8 qualifies, 7 does not because
    // equal is not newer, and the iOS record with 9 is ignored even when it comes first.
    const Case cases[] = {
        {R"({"Platform":"android","ResVersion":8,"IsForcedUpdate":true})", true},
        {R"([{"Platform":"iOS","ResVersion":9,"IsForcedUpdate":true},{"Platform":"ANDROID","ResVersion":8,"IsForcedUpdate":true}])",
         true},
        {R"([{"Platform":"Android","ResVersion":8,"IsForcedUpdate":false}])", false},
        {R"([{"Platform":"Android","ResVersion":7,"IsForcedUpdate":true}])", false},
        {R"([{"Platform":"iOS","ResVersion":9,"IsForcedUpdate":true}])", false},
        {"not json", false},
    };
    mgr->ResVersion = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.SetBody("/Version_Android.txt", c.body);
        std::optional<bool> answer;
        Tasks::CTaskExtension::Run(CheckRemoteUpdateInto(mgr, &answer));
        ASSERT_TRUE(Pump([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected);
    }
    // Nothing listens on port 1, so the request itself fails. That must give false like an
    // unreadable reply, not leave the caller waiting.
    Settings::HTTPServerURL = "http://127.0.0.1:1/";
    std::optional<bool> answer;
    Tasks::CTaskExtension::Run(CheckRemoteUpdateInto(mgr, &answer));
    ASSERT_TRUE(Pump([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << "a failed request";
}

TEST_F(VersionCheckFlowTest, FailedConfigurationStartCanOnlyQuit) {
    // The bytes arrive as the manifest describes them, so the download succeeds and the failure
    // comes later, when the database is built from them.
    ServeFile("Config", "not a zlib stream");
    WriteServerManifest(1);
    ServeVersion(1);
    RunCheck();
    ASSERT_TRUE(PumpUntilDialog());
    ASSERT_TRUE(mgr->lastDialog);
    EXPECT_EQ(mgr->lastDialog->content, VerCheckLang::ConfigInit_Error());
    EXPECT_EQ(mgr->lastDialog->title, "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Config database not built"));
    // One second of game time passes to show that the check stays suspended at the dialog instead
    // of finishing late.
    StepFrames(10, 0.1f);
    EXPECT_FALSE(checked) << "the boot never goes on";
    mgr->lastDialog->confirm();
    EXPECT_TRUE(engine::Device::Current().IsQuitRequested());
}

TEST_F(VersionCheckFlowTest, CloseDisposesTheManagerAfterItsPause) {
    ServeConfig();
    WriteServerManifest(1);
    ServeVersion(1);
    RunCheck();
    ASSERT_TRUE(PumpUntilChecked());
    bool closed = false;
    // Manager and flag are passed as parameters, not captured. A coroutine copies its parameters
    // into its own frame, while captures live in the lambda object, a temporary that is gone when
    // this statement ends and the task is still suspended.
    Tasks::CTaskExtension::Run([](VersionCheckMgr* m, bool* done) -> CTask<> {
        co_await m->Close();
        *done = true;
    }(mgr, &closed));
    // Two frames of 0.1 s make 0.2 s, still inside the pause of 0.3 s.
    StepFrames(2, 0.1f);
    EXPECT_FALSE(closed) << "0.3 s of game time first";
    EXPECT_EQ(VersionCheckMgr::I, mgr);
    ASSERT_TRUE(Pump([&] { return closed; }, 0.1f));
    EXPECT_EQ(VersionCheckMgr::I, nullptr);
}

// The dialogs that are the only way on are never dropped behind a download notice that is open:
// they wait for it to close and then show.
TEST_F(VersionCheckFlowTest, OnlyWayOnDialogsWaitBehindAnOpenNotice) {
    // A minimal screen built by hand: one node serves as the dialog and one text as its content.
    // It is attached to the manager so that dialogs go through the real open and close logic.
    engine::SceneObject* root = engine::SceneObject::Create("screen");
    engine::SceneObject* dialog = engine::SceneObject::Create("dialog", &root->GetNode());
    auto* content = dialog->AddComponent<engine::ui::Text>();
    auto* ui = root->AddComponent<VersionCheckUI>();
    ui->goConfirm = dialog;
    ui->txtConfirmContent = content;
    SceneObjectExtension::SetVisible(*dialog, false);
    mgr->checkUI = ui;

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string expected;
    };
    const auto persistent = fs::path(Settings::PersistentDataPath());
    const Case cases[] = {
        {"the free-space retry",
         [&] {
             ServeConfig();
             // The list promises a file of 2^60 bytes, more than the device's free space, so the
             // check stops before it requests the file.
             std::ofstream(serverRoot / "ABFiles.txt", std::ios::binary)
                 << "2|d\nhuge|" << Md5("x") << "|" << (std::uint64_t{1} << 60) << "\n";
         },
         detail::Text(detail::UpdateText::Version_Update_NoSpace).substr(0, 6)},
        {"the final-manifest retry",
         [&] {
             ServeFile("a", "bytes");
             ServeConfig();
             WriteServerManifest(2);
             // A non-empty directory sits where the manifest has to be written. The downloads can
             // succeed, but storing the final manifest cannot.
             fs::create_directories(persistent / "ABFiles.txt" / "blocker");
         },
         VerCheckLang::Version_Update_SaveError()},
        {"the configuration-failure quit",
         [&] {
             ServeFile("Config", "not a zlib stream");
             WriteServerManifest(2);
         },
         VerCheckLang::ConfigInit_Error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Device data and server files are wiped before a case arranges its own, since leftovers
        // such as the blocking directory would make the next case fail for the wrong reason.
        fs::remove_all(persistent);
        fs::remove_all(serverRoot);
        fs::create_directories(serverRoot);
        serverFiles.clear();
        c.arrange();
        ServeVersion(2);
        checked = false;
        mgr->isUpdateCheckComplete = false;
        mgr->ShowError("a download notice");
        ASSERT_TRUE(ui->IsConfirmVisible());
        // Taken after the notice was opened, so that the notice itself is not mistaken for the
        // dialog awaited below.
        const int before = mgr->dialogCount;
        RunCheck();
        ASSERT_TRUE(PumpUntilDialog());
        ASSERT_NE(mgr->dialogCount, before);
        StepFrames(5, 0.1f);
        EXPECT_EQ(content->GetText(), "a download notice") << "the notice stays until the player closes it";
        // Closing the notice frees the screen. The waiting dialog must then show on its own,
        // without being raised again.
        ui->btnConfirm_Click();
        ASSERT_TRUE(Pump([&] { return content->GetText() != "a download notice"; }, 0.05f));
        EXPECT_TRUE(ui->IsConfirmVisible());
        EXPECT_TRUE(content->GetText().starts_with(c.expected)) << content->GetText();
        CTaskMgr::I->StopAll();
        // The open dialog's callback would retry or quit. It is cleared so that the click merely
        // closes the dialog and the next case starts with a free screen.
        ui->confirmCB = nullptr;
        ui->btnConfirm_Click();
        StepFrames(2, 0.1f);
        ASSERT_FALSE(ui->IsConfirmVisible());
        fs::remove_all(persistent / "ABFiles.txt");
    }
}

}  // namespace
}  // namespace Orn
