/*
 * Tests the static AssetBundleManager directly: shared file loads, reference counts across
 * dependencies, where files are looked up, and how failures, refusals and early releases end. A
 * load call returns an operation at once; workers read the file and later frames complete it, so
 * the tests step frames until IsDone and only then read the asset or Error. Loaded bundles,
 * recorded errors, dependency lists and running operations are shared static state, reset by the
 * base fixture. Being done does not mean success, which is why results and errors are checked
 * separately.
 */
#include <fstream>

#include "engine/bundle/RawData.h"
#include "engine/bundle/Texture.h"
#include "engine/core/Scene.h"
#include "tests/shell/assets/AssetsTestSupport.h"

namespace Orn::Assets::test {
namespace {

using AssetBundles::AssetBundleManager;
using AssetBundles::LogMode;
using engine::LogLevel;

class BundleLoaderTest : public AssetsTest {
protected:
    // Installs the manifest and waits for it.
    void Initialize(const std::map<std::string, std::vector<std::string>>& bundles) {
        // The manifest is itself a bundle, named after the platform, and must be on disk before
        // Initialize starts reading it.
        WriteManifest(bundles);
        auto operation = AssetBundleManager::Initialize();
        ASSERT_TRUE(StepUntil([&] { return operation->IsDone(); }));
        // A failed operation also counts as done, so the manifest is checked on its own and the
        // operation's error is printed if it is absent.
        ASSERT_TRUE(AssetBundleManager::GetManifest()) << operation->Error;
    }
    // Requests the asset as RawData. Each call asks for its own reference to the bundle, so tests
    // that check counts pair it with UnloadAssetBundle.
    std::shared_ptr<AssetBundles::AssetBundleLoadAssetOperationFull> LoadText(const std::string& bundle,
                                                                              const std::string& asset) {
        return AssetBundleManager::LoadAssetAsync(bundle, asset, engine::RawData::kTypeName);
    }
    static std::int32_t RefCount(const std::string& name) {
        // Names missing from the loaded table read as 0, which lets tests compare counts without
        // first checking for presence.
        auto it = AssetBundleManager::LoadedBundles().find(name);
        return it == AssetBundleManager::LoadedBundles().end() ? 0 : it->second.m_ReferencedCount;
    }
};

TEST_F(BundleLoaderTest, LoadsOfOneBundleWhileItsFileLoadsShareOneFileLoad) {
    Initialize({{"ui/login", {}}});
    WriteBundle("ui/login", {{"Login", "RawData", "hello"}, {"Other", "RawData", "x"}});
    log.Clear();

    auto first = LoadText("ui/login", "Login");
    // No frame is stepped between the two calls, so this one finds the first file load still
    // running and joins it.
    auto second = LoadText("ui/login", "Other");
    EXPECT_TRUE(AssetBundleManager::IsLoading("ui/login"));
    // Requests made during a file load are gathered here and become the reference count once the
    // file arrives, hence the 2 checked again below.
    EXPECT_EQ(AssetBundleManager::GatheredCount("ui/login"), 2);
    EXPECT_EQ(CountLines(LogLevel::Info, "Loading bundle file"), 1u);

    ASSERT_TRUE(StepUntil([&] { return first->IsDone() && second->IsDone(); }));
    EXPECT_EQ(RefCount("ui/login"), 2);
    ASSERT_TRUE(first->GetAsset<engine::RawData>());
    EXPECT_EQ(first->GetAsset<engine::RawData>()->GetText(), "hello");
    EXPECT_TRUE(first->Error.empty()) << first->Error;
    // Done operations leave the stepping list; nothing keeps being stepped.
    EXPECT_EQ(AssetBundleManager::InProgressCount(), 0u);
}

TEST_F(BundleLoaderTest, DependenciesAreReferencedPerLoadAndReleasedWithTheBundle) {
    // a -> b -> c: a holds b and c (indirect dependencies too).
    Initialize({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}});
    WriteBundle("a", {{"A", "RawData", "a"}});
    WriteBundle("b", {{"B", "RawData", "b"}});
    WriteBundle("c", {{"C", "RawData", "c"}});

    auto op = LoadText("a", "A");
    ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }));
    ASSERT_TRUE(op->GetAsset<engine::RawData>());
    EXPECT_EQ(RefCount("b"), 1);
    // c is a dependency of a and also of b, yet counts 1, not 2: the load of a takes one reference
    // on each bundle in its flattened list.
    EXPECT_EQ(RefCount("c"), 1);
    ASSERT_TRUE(AssetBundleManager::Dependencies().contains("a"));

    // A second load of a loaded bundle references its dependencies again...
    auto again = LoadText("a", "A");
    ASSERT_TRUE(StepUntil([&] { return again->IsDone(); }));
    // Both loads of a are now counted on a and on its dependencies. One release takes a, b and c
    // from 2 to 1, and the second removes them all.
    EXPECT_EQ(RefCount("a"), 2);
    EXPECT_EQ(RefCount("b"), 2);

    // ...so the first release leaves the dependencies in place for the remaining user of a.
    AssetBundleManager::UnloadAssetBundle("a");
    EXPECT_EQ(RefCount("a"), 1);
    EXPECT_EQ(RefCount("b"), 1);
    EXPECT_EQ(RefCount("c"), 1);

    AssetBundleManager::UnloadAssetBundle("a");
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(AssetBundleManager::LoadedBundles().contains(name)) << name;
    EXPECT_FALSE(AssetBundleManager::Dependencies().contains("a"));
    // Unloading with the loaded objects marks them destroyed.
    EXPECT_TRUE(op->GetAsset<engine::RawData>()->IsDestroyed());

    // A bundle still held by someone else survives its dependant's release.
    auto b = LoadText("b", "B");
    // b already has a reference from its own load, as does c through b. Loading a raises both to
    // 2, and releasing it brings them back to 1.
    auto a = LoadText("a", "A");
    ASSERT_TRUE(StepUntil([&] { return b->IsDone() && a->IsDone(); }));
    AssetBundleManager::UnloadAssetBundle("a");
    EXPECT_EQ(RefCount("b"), 1);
    EXPECT_EQ(RefCount("c"), 1);  // still held by b's own load
}

TEST_F(BundleLoaderTest, LocationTableWinsOverFallbackDirectory) {
    Initialize({{"listed", {}}, {"unlisted", {}}});
    const auto elsewhere = device.Root() / "downloaded" / "listed.bundle";
    WriteBundle(elsewhere, "listed", {{"L", "RawData", "from table"}});
    // The same name and asset exist in both places with different text, so the text read back
    // shows which file was used.
    WriteBundle("listed", {{"L", "RawData", "from fallback"}});
    WriteBundle("unlisted", {{"U", "RawData", "fallback only"}});
    AssetBundleManager::assetBundleURL["listed"] = elsewhere.string();

    auto listed = LoadText("listed", "L");
    auto unlisted = LoadText("unlisted", "U");
    ASSERT_TRUE(StepUntil([&] { return listed->IsDone() && unlisted->IsDone(); }));
    ASSERT_TRUE(listed->GetAsset<engine::RawData>());
    EXPECT_EQ(listed->GetAsset<engine::RawData>()->GetText(), "from table");
    ASSERT_TRUE(unlisted->GetAsset<engine::RawData>());
    EXPECT_EQ(unlisted->GetAsset<engine::RawData>()->GetText(), "fallback only");
}

TEST_F(BundleLoaderTest, MissingAndCorruptFilesEndWithTheirErrorAndCanBeRetried) {
    Initialize({{"gone", {}}, {"broken", {}}});
    {
        std::filesystem::create_directories(BundleDir());
        // The file opens with the zip signature but has no archive behind it, so looking at the
        // first bytes alone would not expose it.
        std::ofstream(BundleDir() / "broken", std::ios::binary) << "PK\x03\x04 definitely not a zip archive";
    }
    for (const std::string name : {"gone", "broken"}) {
        SCOPED_TRACE(name);
        log.Clear();
        auto op = LoadText(name, "X");
        ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }));
        // A missing file and an unreadable one give the same message, so callers cannot tell them
        // apart by Error.
        EXPECT_EQ(op->Error, name + " is not exist.");
        EXPECT_EQ(op->GetAsset<engine::Asset>(), nullptr);
        // Progress reaches 1 on failure as well, so a loop waiting for it to fill up still ends.
        EXPECT_EQ(op->Progress(), 1.0f);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[AssetBundleManager] " + name + " is not exist."));
        // Another load sees the recorded error without touching the file again.
        auto second = LoadText(name, "X");
        EXPECT_FALSE(AssetBundleManager::IsLoading(name));
        StepFrames(1);
        EXPECT_TRUE(second->IsDone());
    }

    // Releasing the failed name forgets the error; the next load reads the (now valid) file.
    AssetBundleManager::UnloadAssetBundle("gone");
    EXPECT_FALSE(AssetBundleManager::Errors().contains("gone"));
    WriteBundle("gone", {{"X", "RawData", "back"}});
    auto retry = LoadText("gone", "X");
    ASSERT_TRUE(StepUntil([&] { return retry->IsDone(); }));
    ASSERT_TRUE(retry->GetAsset<engine::RawData>()) << retry->Error;
    EXPECT_EQ(retry->GetAsset<engine::RawData>()->GetText(), "back");
}

TEST_F(BundleLoaderTest, FailedBundleKeepsItsDependenciesUntilItIsReleased) {
    Initialize({{"top", {"shared"}}, {"shared", {}}});
    WriteBundle("shared", {{"S", "RawData", "s"}});
    auto op = LoadText("top", "T");  // no file for top
    ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }));
    EXPECT_EQ(op->Error, "top is not exist.");
    // The operation ends as soon as top fails, possibly while shared is still being read, so its
    // count is meaningful only after this wait.
    ASSERT_TRUE(StepUntil([&] { return !AssetBundleManager::IsLoading("shared"); }));
    // The caller still holds its reference to top, and through it to shared.
    EXPECT_EQ(RefCount("shared"), 1);
    EXPECT_TRUE(AssetBundleManager::Dependencies().contains("top"));
    // Releasing is required even though top never loaded: this is what gives back shared and
    // clears the dependency list and the error.
    AssetBundleManager::UnloadAssetBundle("top");
    EXPECT_FALSE(AssetBundleManager::LoadedBundles().contains("shared"));
    EXPECT_FALSE(AssetBundleManager::Dependencies().contains("top"));
    EXPECT_FALSE(AssetBundleManager::Errors().contains("top"));
}

TEST_F(BundleLoaderTest, MissingAssetAndWrongTypeKeepTheBundleReferenced) {
    Initialize({{"pack", {}}});
    WriteBundle("pack", {{"Present", "RawData", "p"}});
    auto missing = LoadText("pack", "Absent");
    // The asset exists under this name but as RawData. Name and type must both match, and a
    // mismatch is worded like a missing asset.
    auto wrongType = AssetBundleManager::LoadAssetAsync("pack", "Present", engine::Texture::kTypeName);
    ASSERT_TRUE(StepUntil([&] { return missing->IsDone() && wrongType->IsDone(); }));
    EXPECT_EQ(missing->Error, "There is no asset with name \"Absent\" and type RawData in \"pack\"");
    EXPECT_EQ(wrongType->Error, "There is no asset with name \"Present\" and type Texture in \"pack\"");
    // Neither lookup succeeded, yet each holds a reference to the bundle, so two releases are due.
    EXPECT_EQ(RefCount("pack"), 2);
}

TEST_F(BundleLoaderTest, ReleaseWhileLoadingIsAppliedWhenTheFileArrives) {
    Initialize({{"late", {"dep"}}, {"dep", {}}});
    WriteBundle("late", {{"L", "RawData", "l"}});
    WriteBundle("dep", {{"D", "RawData", "d"}});
    auto op = LoadText("late", "L");
    // No frame has passed since the load call, so the file is still on its way; the release takes
    // the gathered count from 1 to 0.
    AssetBundleManager::UnloadAssetBundle("late");
    EXPECT_EQ(AssetBundleManager::GatheredCount("late"), 0);
    ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }));
    // Nothing stays loaded for a load nobody holds, and the waiting operation does not hang.
    EXPECT_EQ(op->Error, "late was unloaded before it finished loading.");
    EXPECT_FALSE(AssetBundleManager::LoadedBundles().contains("late"));
    // dep has a file load of its own that may finish after late's, so the check that it is gone
    // has to wait for it.
    EXPECT_TRUE(StepUntil([&] { return !AssetBundleManager::IsLoading("dep"); }));
    EXPECT_FALSE(AssetBundleManager::LoadedBundles().contains("dep"));
    EXPECT_EQ(AssetBundleManager::InProgressCount(), 0u);
}

TEST_F(BundleLoaderTest, LoadsBeforeTheManifestAreRefusedAndReportDone) {
    // Initialize is deliberately not called, and no frame is stepped in this test: a refused
    // operation must be done as soon as it is returned.
    auto op = LoadText("ui/login", "Login");
    EXPECT_TRUE(log.Contains(
        LogLevel::Error,
        "[AssetBundleManager] Please load assetbundle ui/login after AssetBundleManager.Initialize()"));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[AssetBundleManager] Please initialize AssetBundleManifest by calling "
                             "AssetBundleManager.Initialize()"));
    EXPECT_FALSE(AssetBundleManager::IsLoading("ui/login"));
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(op->Error, AssetBundleManager::kNoManifestError);
    auto level = AssetBundleManager::LoadLevelAsync("scene/x", "X", false, true);
    EXPECT_TRUE(level->IsDone());
    // The refusal records no error, so the same name loads normally once the manifest is there.
    EXPECT_TRUE(AssetBundleManager::Errors().empty());
}

TEST_F(BundleLoaderTest, ManifestBundleWithoutItsAssetEndsInitializeWithAnError) {
    // The bundle has the platform's name and loads, but lacks the manifest asset, so the failure
    // comes from the asset lookup rather than the file.
    WriteBundle(Settings::PlatformName(), {{"SomethingElse", "RawData", "{}"}});
    auto operation = AssetBundleManager::Initialize();
    ASSERT_TRUE(StepUntil([&] { return operation->IsDone(); }));
    EXPECT_FALSE(AssetBundleManager::GetManifest());
    EXPECT_NE(operation->Error.find("AssetBundleManifest"), std::string::npos) << operation->Error;
}

TEST_F(BundleLoaderTest, MissingManifestBundleEndsInitializeWithAnError) {
    auto operation = AssetBundleManager::Initialize();
    ASSERT_TRUE(StepUntil([&] { return operation->IsDone(); }));
    // The manifest bundle fails like any other, with its own name, the platform's, in the message.
    EXPECT_EQ(operation->Error, Settings::PlatformName() + " is not exist.");
    StepFrames(2);
    EXPECT_EQ(AssetBundleManager::InProgressCount(), 0u);
}

TEST_F(BundleLoaderTest, NamesThatLeaveTheBundleFolderAreRefused) {
    Initialize({});
    WriteBundle(BundleDir().parent_path() / "outside", "outside", {{"O", "RawData", "o"}});
    // Covers steps to a parent folder, at the start and in the middle, an absolute path and an
    // empty name. The error speaks of the name, not of a missing file.
    for (const std::string name : {"../outside", "ui/../../outside", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        auto op = LoadText(name, "O");
        // The refusal happens before a file load is started; the operation then reports it after a
        // single frame.
        EXPECT_FALSE(AssetBundleManager::IsLoading(name));
        StepFrames(1);
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(op->Error, name + " is not a valid bundle name.");
        EXPECT_EQ(op->GetAsset<engine::Asset>(), nullptr);
    }
    // A listed name may map to any path the hot update chose.
    AssetBundleManager::assetBundleURL["../outside"] = (BundleDir().parent_path() / "outside").string();
    // Releases the refused load before the name is used again, since a recorded error would
    // otherwise answer the next load.
    AssetBundleManager::UnloadAssetBundle("../outside");
    auto listed = LoadText("../outside", "O");
    ASSERT_TRUE(StepUntil([&] { return listed->IsDone(); }));
    EXPECT_TRUE(listed->GetAsset<engine::RawData>()) << listed->Error;
}

TEST_F(BundleLoaderTest, JustErrorsModeWritesOnlyErrorLines) {
    Initialize({{"quiet", {}}});
    WriteBundle("quiet", {{"Q", "RawData", "q"}});
    for (LogMode mode : {LogMode::All, LogMode::JustErrors}) {
        SCOPED_TRACE(static_cast<int>(mode));
        AssetBundleManager::logMode = mode;
        // Cleared on every pass, so the counts belong to one mode only.
        log.Clear();
        auto ok = LoadText("quiet", "Q");
        auto bad = LoadText("nowhere", "N");
        ASSERT_TRUE(StepUntil([&] { return ok->IsDone() && bad->IsDone(); }));
        // Both names are released so that the second pass loads them afresh, instead of meeting a
        // loaded bundle and a recorded error.
        AssetBundleManager::UnloadAssetBundle("quiet");
        AssetBundleManager::UnloadAssetBundle("nowhere");
        // The error line is expected exactly once in either mode; only the info lines depend on
        // it.
        EXPECT_EQ(CountLines(LogLevel::Error, "[AssetBundleManager] nowhere is not exist."), 1u);
        const std::size_t infoLines = CountLines(LogLevel::Info, "[AssetBundleManager] ");
        if (mode == LogMode::All)
            EXPECT_GT(infoLines, 0u);
        else
            EXPECT_EQ(infoLines, 0u);
    }
}

TEST_F(BundleLoaderTest, OperationsCanBeAwaitedFromTaskBodies) {
    Initialize({{"await", {}}});
    WriteBundle("await", {{"W", "RawData", "w"}});
    std::string viaShortcut, viaCoAwait;
    // Awaits one operation through the GetAwaiter helper and one directly. The first reference is
    // never released, so the second load finds the bundle already loaded.
    auto body = [](std::string& a, std::string& b) -> Tasks::CTask<> {
        auto first = AssetBundleManager::LoadAssetAsync("await", "W", engine::RawData::kTypeName);
        co_await Orn::Tasks::CTaskExtension::GetAwaiter(first);
        a = first->GetAsset<engine::RawData>()->GetText();
        auto second = AssetBundleManager::LoadAssetAsync("await", "W", engine::RawData::kTypeName);
        co_await second;
        b = second->GetAsset<engine::RawData>()->GetText();
    };
    Tasks::CTaskExtension::Run(body(viaShortcut, viaCoAwait));
    // viaCoAwait is written last, so once it is filled both awaits have resumed.
    ASSERT_TRUE(StepUntil([&] { return !viaCoAwait.empty(); }));
    EXPECT_EQ(viaShortcut, "w");
    EXPECT_EQ(viaCoAwait, "w");
}

TEST_F(BundleLoaderTest, AnOperationThatThrowsAnythingEndsAloneAndTheOthersAreStepped) {
    // A scripted operation that counts its steps. Update returns true to be stepped again, so one
    // that does not throw runs for exactly three steps.
    struct Probe : AssetBundles::AssetBundleLoadOperation {
        explicit Probe(int throws) : throws(throws) {}
        bool Update() override {
            ++steps;
            // An int is caught only by a catch-all handler, so catching std::exception alone would
            // let it escape the stepping loop.
            if (throws == 1) throw 42;  // not a std::exception
            if (throws == 2) throw std::runtime_error("broken step");
            return steps < 3;
        }
        // A probe that threw never reaches three steps; it becomes done through the Error the
        // loader stores in it.
        bool IsDone() override { return steps >= 3 || !Error.empty(); }
        float Progress() override { return 0; }
        int throws;
        int steps = 0;
    };
    Initialize({});
    std::vector<std::shared_ptr<Probe>> probes;
    // The throwing probes stand between healthy ones, so removing them from the list must neither
    // skip nor repeat a neighbour.
    for (int throws : {0, 1, 0, 2, 0}) {
        probes.push_back(std::make_shared<Probe>(throws));
        AssetBundleManager::AddInProgressOperation(probes.back());
    }
    // One frame more than the healthy probes need: a count of exactly 3 afterwards also shows that
    // they are not stepped again after returning false.
    StepFrames(4);
    for (std::size_t i : {0u, 2u, 4u}) {
        EXPECT_EQ(probes[i]->steps, 3) << i;
        EXPECT_TRUE(probes[i]->Error.empty()) << i;
    }
    EXPECT_EQ(probes[1]->steps, 1);
    // A thrown int carries no message, so only a non-empty text is required; for a std::exception
    // the text of what() is expected.
    EXPECT_FALSE(probes[1]->Error.empty());
    EXPECT_EQ(probes[3]->Error, "broken step");
    EXPECT_EQ(AssetBundleManager::InProgressCount(), 0u);
}

TEST_F(BundleLoaderTest, StepperSurvivesSceneChanges) {
    Initialize({{"keep", {}}});
    // Adds another scene before the load. The operation can finish only if the loader's object
    // goes on stepping it, and the last check finds that object by name.
    engine::Scenes::Create("Other", false);
    WriteBundle("keep", {{"K", "RawData", "k"}});
    auto op = LoadText("keep", "K");
    ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }));
    EXPECT_TRUE(op->GetAsset<engine::RawData>());
    EXPECT_NE(engine::SceneObject::Find("AssetBundleManager"), nullptr);
}

}  // namespace
}  // namespace Orn::Assets::test
