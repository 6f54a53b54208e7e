// The entry component and its boot task, run on the manual clock against the packed sample and a
// development server: stages in order, start, per-frame forwarding and shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <utility>
#include <vector>

#include "apps/orn/PlayRegistration.h"
#include "apps/orn/Serve.h"
#include "engine/app/Device.h"
#include "engine/app/Resources.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/WholeFile.h"
#include "engine/core/World.h"
#include "engine/sdk/LocalJava.h"
#include "engine/serialize/ObjectDocument.h"
#include "shell/app/BootPhases.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/boot/Main.h"
#include "shell/app/boot/Mgr.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/update/BootGuard.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"
#include "tests/apps/orn/DemoBuild.h"
#include "tests/support/files/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using engine::LogLevel;

// Boots the entry component against a development server and a device folder on disk, steps frames
// by hand, and checks log entries, managers and files. SetUp and Use lay out the server and the
// device's package, Boot opens the device and creates the scene, and StepUntilStarted or a similar
// loop drives the boot. The world, the bundle manager and the device are process-wide state, so
// Restart has to run between two boots. The device folder survives Restart, which is how downloads
// and the record of failed starts reach the next boot.
class BootSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Restart();
        serve.folder = demo.server;
        // Port 0 leaves the choice of a free port to the system, which is why Boot takes the
        // address from BaseUrl instead of a constant.
        serve.port = 0;
        server = std::make_unique<orn::DevServer>(serve);
        server->Start();
        fs::create_directories(folder / "device/package");
        // Copying a directory onto an existing one merges the contents, so StreamingAssets and
        // Resources land directly under device/package.
        fs::copy(demo.package, folder / "device/package", fs::copy_options::recursive);
    }
    void TearDown() override {
        // The engine state goes first, while the server still runs, so that no component outlives
        // the server it talks to.
        Restart();
        server->Stop();
    }
    // What the end of the process does to the device: everything in memory is gone, the files stay.
    static void Restart() {
        // The world is reset before the bundles and the device, because its components may still
        // use both while they are destroyed.
        engine::World::Reset();
        AssetBundles::AssetBundleManager::Reset();
        engine::Device::Reset();
    }
    // Serves `build` to a fresh device.
    void Use(orn::test::DemoBuild build) {
        demo = std::move(build);
        // The port setting is still 0, so the new server may listen elsewhere; call this before
        // Boot, which reads the address.
        server->Stop();
        serve.folder = demo.server;
        server = std::make_unique<orn::DevServer>(serve);
        server->Start();
        // Removing the whole folder also drops earlier downloads and the failed-start record, so
        // the next boot is a first start.
        fs::remove_all(folder / "device");
        fs::create_directories(folder / "device/package");
        fs::copy(demo.package, folder / "device/package", fs::copy_options::recursive);
    }

    // Opens the device and instantiates the startup scene: the entry component's creation runs.
    // Writes the sample's hot-fix code, with a Start that raises "release 2 is broken", to
    // broken-hotfix/ of the test's folder.
    void WriteBrokenHotfix() {
        const fs::path broken = folder / "broken-hotfix";
        fs::copy(fs::path(ORN_SOURCE_DIR) / "samples/demo/hotfix", broken, fs::copy_options::recursive);
        std::string main = engine::ReadWholeFile(broken / "OrnHot/Main.lua");
        const std::string start = "function Main.Start()";
        // A fatal assertion only leaves this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to end the test too. Without the check, replace would throw on
        // npos if the sample's Start were written differently.
        ASSERT_NE(main.find(start), std::string::npos);
        // The function header is replaced by itself plus an error line, so Start raises before its
        // original body runs.
        main.replace(main.find(start), start.size(), start + "\n  error(\"release 2 is broken\")");
        folder.Write("broken-hotfix/OrnHot/Main.lua", main);
    }
    // Callers keep the result in a Handle, which the stepping loops test on each round because a
    // frame may destroy the component.
    OrnApp::Main* Boot(bool debug) {
        engine::Device& device = engine::Device::Open(folder / "device");
        Orn::CLog::SetIsShowLog(true);  // its initial state in a new process
        // Debugging is requested through a stored preference before the entry component exists. In
        // the failing-stage test this is what makes a missing symbol bundle fatal.
        if (debug) device.GetPreferences().SetInt("Reporter_msglog", 1);
        engine::sdk::UseLocalJava();
        // Component types have to be registered before the scene that names them is instantiated.
        // Tests that boot several times repeat this call in one process.
        orn::RegisterPlayComponents();
        const auto document =
            engine::ObjectDocument::Parse(*engine::Resources::ReadText("Startup.scene"), "Startup");
        document->InstantiateInto(*engine::Scenes::Create("Startup", false));
        // Set before the first frame is stepped: the managers, the version check among them, come
        // only with that frame and then find the test's server.
        Orn::Settings::HTTPServerURL = server->BaseUrl();
        return engine::SceneObject::Find("Main")->GetComponent<OrnApp::Main>();
    }

    static std::string Dump(const engine::LogCapture& log) {
        std::string text;
        for (const auto& e : log.Entries())
            text += std::string(engine::ToString(e.level)) + ": " + e.text + "\n";
        return text;
    }

    // Frames on the manual clock until the boot starts the hot-fix code or gives up.
    static bool StepUntilStarted(const engine::Handle<OrnApp::Main>& main) {
        // The limit is wall-clock time, not a frame count, because downloads take real time while
        // the manual clock runs as fast as the loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // An exception does not end this loop, so a failed boot would use up the full 30 seconds.
        // Tests that expect a failure have their own loop that also stops at the first exception
        // entry.
        while (main && !main->isStart && std::chrono::steady_clock::now() < deadline)
            engine::FrameLoop::Step(1.0f / 60);
        return main && main->isStart;
    }

    engine::test::TempFolder folder{"boot"};
    // Needs folder, so it must stay declared after it. The default options give a package of
    // version 1 without hot-fix code and a server folder of version 2 with it.
    orn::test::DemoBuild demo = orn::test::BuildDemo(folder.Path());
    orn::ServeOptions serve;
    std::unique_ptr<orn::DevServer> server;
};

TEST_F(BootSequenceTest, StagesRunInOrderAndFocusAndQuitReachTheHotFixCodeOnlyAfterTheStart) {
    // Capturing starts before Boot because the entries checked first are written while the
    // component is created.
    engine::LogCapture log;
    engine::Handle<OrnApp::Main> main = Boot(true);
    ASSERT_TRUE(main);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[SYS:]启用版本检测:True   反射调用未绑定方法:True HTTPServer:"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "<b>Platform:</b>Android\r\n"));
    EXPECT_EQ(engine::SceneObject::Find("__Manager__"), nullptr) << "managers come with the first frame";

    engine::FrameLoop::SetFocus(false);  // before the start: dropped
    engine::FrameLoop::SetFocus(true);
    ASSERT_TRUE(StepUntilStarted(main)) << "the boot did not reach the hot-fix start:\n" << Dump(log);
    // Checked after the start, so it also proves that the early focus changes were not queued and
    // delivered late.
    EXPECT_FALSE(log.Contains(LogLevel::Info, "focus"));
    EXPECT_EQ(log.Count(LogLevel::Exception), 0u);

    // The managers sit on one shared object, created in the documented order.
    engine::SceneObject* managers = engine::SceneObject::Find("__Manager__");
    ASSERT_NE(managers, nullptr);
    EXPECT_EQ(&OrnApp::Mgr::Assetbundle->GetSceneObject(), managers);
    EXPECT_EQ(&OrnApp::Mgr::Sqlite->GetSceneObject(), managers);
    EXPECT_EQ(Orn::UIMgr::Create(), OrnApp::Mgr::UI.Get()) << "Create reuses the existing manager";

    engine::FrameLoop::SetFocus(false);
    // No frame is stepped between the call and the check, so the forwarding has to happen within
    // SetFocus itself.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "focus")) << "focus after the start reaches OnApplicationFocus";
    engine::FrameLoop::Quit();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "quit after"));

    // Destroying the entry component disposes the managers; the registry keeps referring to them.
    engine::SceneObject::DestroyImmediate(&main->GetSceneObject());
    EXPECT_EQ(Orn::AssetbundleMgr::I.Get(), nullptr);
    EXPECT_EQ(Orn::UIMgr::I.Get(), nullptr);
    EXPECT_EQ(Orn::ILRMgr::I.Get(), nullptr);
    EXPECT_TRUE(OrnApp::Mgr::Assetbundle && OrnApp::Mgr::UI && OrnApp::Mgr::ILR &&
                OrnApp::Mgr::VersionCheck && OrnApp::Mgr::Task && OrnApp::Mgr::Sqlite);
}

TEST_F(BootSequenceTest, AFailingStageEndsTheBootWithOneExceptionEntry) {
    // A device that was told to debug needs the symbol bundle; a release without one fails the
    // script-host stage.
    orn::test::DemoOptions withoutSymbols;
    withoutSymbols.symbols = false;
    Use(orn::test::BuildDemo(folder / "nosymbols", withoutSymbols));
    engine::LogCapture log;
    engine::Handle<OrnApp::Main> main = Boot(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.Count(LogLevel::Exception) == 0 && std::chrono::steady_clock::now() < deadline)
        engine::FrameLoop::Step(1.0f / 60);
    // Half a second more of game time (30 frames at 1/60) gives a second exception or a late start
    // the chance to show up.
    for (int i = 0; i < 30; ++i) engine::FrameLoop::Step(1.0f / 60);
    EXPECT_EQ(log.Count(LogLevel::Exception), 1u) << Dump(log);
    EXPECT_FALSE(main->isStart);
    engine::FrameLoop::SetFocus(false);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "focus")) << "a failed boot forwards nothing";

    // The update screen says what failed and offers the only way on: quitting.
    Orn::VersionCheckMgr& check = *OrnApp::Mgr::VersionCheck;
    ASSERT_TRUE(check.lastDialog);
    EXPECT_NE(check.lastDialog->content.find("symbol file"), std::string::npos) << check.lastDialog->content;
    EXPECT_TRUE(check.lastDialog->isAlert);
    ASSERT_TRUE(check.checkUI);
    EXPECT_TRUE(check.checkUI->IsConfirmVisible());
    // Invoking the callback stands in for pressing the confirm button.
    check.lastDialog->confirm();
    EXPECT_TRUE(engine::Device::Current().IsQuitRequested());

    // The stage failed before the hot-fix code's Start: the downloaded release is not blamed.
    const std::int32_t shipped = check.streamingABRes ? check.streamingABRes->Version : 0;
    ASSERT_GT(check.ResVersion, shipped) << "the boot ran on downloaded resources";
    const fs::path record = folder / "device" / std::string(Orn::BootGuard::kRecordFile);
    // A missing record reads as empty text, since a device that never counted a start need not
    // have the file.
    const std::string saved = fs::exists(record) ? engine::ReadWholeFile(record) : std::string();
    EXPECT_EQ(saved.find(Orn::BootGuard::kVersionKey), std::string::npos)
        << "no start was counted: " << saved;
}

TEST_F(BootSequenceTest, AReleaseWhoseStartFailsIsKeptWhenThePackageCarriesNoHotFixCode) {
    const fs::path broken = folder / "broken-hotfix";
    ASSERT_NO_FATAL_FAILURE(WriteBrokenHotfix());
    orn::test::DemoOptions unguarded;
    unguarded.serverHotfix = broken;
    // With no hot-fix code in the package there is nothing to fall back to, so the guard must keep
    // the failing release.
    unguarded.packageHotfix = false;
    Use(orn::test::BuildDemo(folder / "unguarded", unguarded));

    // One start more than the limit: with a limit of 3, starts 1 to 3 are counted as failures and
    // start 4 is where the guard decides.
    for (int attempt = 1; attempt <= Orn::BootGuard::kFailedStartsLimit + 1; ++attempt) {
        // A new capture for each start keeps an earlier start's exception from ending the loop or
        // satisfying the checks.
        engine::LogCapture log;
        engine::Handle<OrnApp::Main> entry = Boot(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (entry && !entry->isStart && log.Count(LogLevel::Exception) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            engine::FrameLoop::Step(1.0f / 60);
        EXPECT_TRUE(log.Contains(LogLevel::Exception, "release 2 is broken")) << "start " << attempt;
        if (attempt > Orn::BootGuard::kFailedStartsLimit) {
            EXPECT_TRUE(log.Contains(LogLevel::Error,
                                     "[BootGuard] resource version 2 is kept: the package's own "
                                     "resources carry no hot-fix code"))
                << Dump(log);
            EXPECT_FALSE(log.Contains(LogLevel::Error, "is set aside"));
        }
        // Clears memory only; the count of failed starts stays in the device folder and grows with
        // each round.
        Restart();
    }
}

TEST_F(BootSequenceTest, AReleaseWhoseStartKeepsFailingIsSetAsideUntilTheServerOffersANewerOne) {
    // Release 2 ships hot-fix code whose Start raises; the package carries a working release 1.
    const fs::path broken = folder / "broken-hotfix";
    ASSERT_NO_FATAL_FAILURE(WriteBrokenHotfix());
    orn::test::DemoOptions guarded;
    guarded.serverHotfix = broken;
    // The package's own version 1 uses the sample's unmodified sources, which gives the guard a
    // working release to return to.
    guarded.packageHotfix = true;
    Use(orn::test::BuildDemo(folder / "guarded", guarded));

    // The caller owns the log so that it can inspect the entries afterwards. The result is false
    // when an exception, the deadline or the loss of the component ends the loop before the start.
    auto boot = [&](engine::LogCapture& log) {
        engine::Handle<OrnApp::Main> entry = Boot(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (entry && !entry->isStart && log.Count(LogLevel::Exception) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            engine::FrameLoop::Step(1.0f / 60);
        return entry && entry->isStart;
    };
    for (int attempt = 1; attempt <= Orn::BootGuard::kFailedStartsLimit; ++attempt) {
        engine::LogCapture log;
        EXPECT_FALSE(boot(log)) << "start " << attempt;
        EXPECT_TRUE(log.Contains(LogLevel::Exception, "release 2 is broken")) << "start " << attempt;
        Restart();
    }
    {
        engine::LogCapture log;
        EXPECT_TRUE(boot(log)) << "the fourth start boots on the package's release";
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[BootGuard] resource version 2 failed to start 3 times"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[BootGuard] resource version 2 is set aside"));
        EXPECT_TRUE(fs::exists(folder / "device/data/Android/data/ilr/ornhot"))
            << "nothing stored is deleted";
        Restart();
    }
    // Release 3 repairs the game: it is taken again.
    fs::remove_all(demo.server);
    orn::test::DemoOptions repaired;
    repaired.serverVersion = 3;
    // Packed into the folder the running server already serves, while the device keeps its record
    // against version 2. The default options bring back the sample's working Start.
    orn::test::PackDemoServer(demo.server, repaired);
    engine::LogCapture log;
    EXPECT_TRUE(boot(log));
    EXPECT_FALSE(log.Contains(LogLevel::Error, "is set aside"));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // stored list begins with version 3; a list beginning with "2|" would give npos.
    EXPECT_EQ(engine::ReadWholeFile(folder / "device/data/Android/ABFiles.txt").rfind("3|", 0), 0u);
}

// What the phase marks told an observer: (phase, entering) in the order they came.
std::vector<std::pair<Orn::BootPhase, bool>> phaseMarks;

TEST_F(BootSequenceTest, EveryPhaseIsMarkedInBootOrderAndLeftOnceEnteredOnColdAndWarmStarts) {
    using P = Orn::BootPhase;
    // The lambda captures nothing and writes to the namespace-level list. The destructor removes
    // the observer even when a failed assertion leaves the test early.
    struct Observing {
        Observing() {
            phaseMarks.clear();
            Orn::BootPhases::SetObserver(
                [](P phase, bool enters) { phaseMarks.emplace_back(phase, enters); });
        }
        ~Observing() { Orn::BootPhases::SetObserver(nullptr); }
    };
    // Boot encloses all the other phases except HotFixStart, which is entered only after Boot is
    // left. Registrations is entered and left twice, so the list has to be compared in sequence
    // and not as a set.
    const std::vector<std::pair<P, bool>> expected{
        {P::Boot, true},           {P::UpdateScreen, true},    {P::UpdateScreen, false},
        {P::VersionRequest, true}, {P::VersionRequest, false}, {P::Manifests, true},
        {P::Manifests, false},     {P::ConfigDatabase, true},  {P::ConfigDatabase, false},
        {P::BundleManifest, true}, {P::BundleManifest, false}, {P::UIRoot, true},
        {P::UIRoot, false},        {P::HotFixPackage, true},   {P::HotFixPackage, false},
        {P::Registrations, true},  {P::Registrations, false},  {P::Registrations, true},
        {P::Registrations, false}, {P::BootGuard, true},       {P::BootGuard, false},
        {P::Boot, false},          {P::HotFixStart, true},     {P::HotFixStart, false}};
    // Both rounds use the same device folder: the first downloads version 2, and the second finds
    // it stored yet must give the same marks.
    for (const char* start : {"cold (downloads)", "warm"}) {
        // Created before Boot so that marks set during the component's creation are recorded, and
        // with an empty list for each round.
        Observing observing;
        engine::LogCapture log;
        engine::Handle<OrnApp::Main> main = Boot(false);
        ASSERT_TRUE(StepUntilStarted(main)) << start << ":\n" << Dump(log);
        EXPECT_EQ(phaseMarks, expected) << start;
        Restart();
    }
}

}  // namespace
