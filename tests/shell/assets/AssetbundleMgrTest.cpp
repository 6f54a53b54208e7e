/*
 * Drives AssetbundleMgr, the task-based layer over the static bundle loader, with bundle files
 * written into the sandbox. A typical test installs a manifest, writes a bundle, steps frames
 * until the load's task has finished, then looks at the result, the reference count and the log.
 * The manifest has to come first because the loader refuses loads without it, whereas a bundle
 * file only needs to exist when its load begins. Loader state is static and is reset by the base
 * fixture around each test.
 */
#include <fstream>

#include "engine/bundle/RawData.h"
#include "engine/bundle/Texture.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "shell/assets/AssetbundleMgr.h"
#include "tests/shell/assets/AssetsTestSupport.h"

namespace Orn::Assets::test {
namespace {

using AssetBundles::AssetBundleManager;
using engine::LogLevel;
using Tasks::CTask;

class AssetbundleMgrTest : public AssetsTest {
protected:
    void SetUp() override {
        // The base fixture empties the loader, sets the fallback directory and creates the task
        // manager, so it runs before the manager under test is created.
        AssetsTest::SetUp();
        mgr = AssetbundleMgr::Create();
    }
    // The manifest file is written before the load that reads it. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Initialize(const std::map<std::string, std::vector<std::string>>& bundles) {
        WriteManifest(bundles);
        ASSERT_TRUE(AwaitVoid([this] { return mgr->Initialize(); }));
        ASSERT_TRUE(AssetBundleManager::GetManifest());
    }
    static std::int32_t RefCount(const std::string& name) {
        // A bundle that is not in the loaded table reads as 0, so callers need not tell "absent"
        // from "unreferenced".
        auto it = AssetBundleManager::LoadedBundles().find(name);
        return it == AssetBundleManager::LoadedBundles().end() ? 0 : it->second.m_ReferencedCount;
    }

    AssetbundleMgr* mgr = nullptr;
};

TEST_F(AssetbundleMgrTest, InitializeSetsErrorsOnlyModeAndTheStreamingAssetsFallback) {
    // The base SetUp has already filled this path; it is cleared so that the value checked below
    // can only come from Initialize.
    AssetBundleManager::BaseLocalPath.clear();
    Initialize({});
    EXPECT_EQ(AssetBundleManager::logMode, AssetBundles::LogMode::JustErrors);
    EXPECT_EQ(AssetBundleManager::BaseLocalPath, Settings::StreamingAssetsPath());
}

TEST_F(AssetbundleMgrTest, InitializeCompletesWhenTheManifestIsMissing) {
    EXPECT_TRUE(AwaitVoid([this] { return mgr->Initialize(); }));
    EXPECT_FALSE(AssetBundleManager::GetManifest());
    // Later loads are refused with the loader's errors and end in nothing.
    auto result = Await<std::shared_ptr<engine::RawData>>(
        [this] { return mgr->LoadAsset<engine::RawData>("UI/Login"); });
    // Two levels are checked: an empty optional would mean the task never finished, while a null
    // pointer inside it means it finished without an asset.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "加载资源失败:UI/Login  AssName:Login"));
}

// Each call is answered from the bundle its name rule gives; the asset name shows in the error line
// of the calls whose asset is stored with another type.
struct NameRuleCase {
    const char* label;
    std::function<CTask<bool>(AssetbundleMgr&)> call;
    std::string bundle;
    std::string asset;
    bool found;
    // Empty when the load should succeed, in which case no error line at all may appear.
    std::string errorLine;
};

// Reduces a typed load to "found or not", so that loads of different asset types fit the one call
// signature in the table.
template <class T>
CTask<bool> Found(CTask<std::shared_ptr<T>> load) {
    co_return (co_await load) != nullptr;
}

TEST_F(AssetbundleMgrTest, NamesFollowTheRules) {
    // The bundle name is the lower-cased full name and the asset name is its last part with case
    // kept: LoadMaterial("Role/Hero") becomes "Materials/Role/Hero", read from bundle
    // "materials/role/hero" as asset "Hero". Materials and textures get a folder prefix; sprite
    // atlases and plain assets do not.
    const std::vector<NameRuleCase> cases = {
        {"asset, no asset name",
         [](AssetbundleMgr& m) { return Found(m.LoadAsset<engine::RawData>("UI/Login")); }, "ui/login",
         "Login", true, ""},
        {"asset with asset name",
         [](AssetbundleMgr& m) { return Found(m.LoadAsset<engine::RawData>("UI/Login", "Extra")); },
         "ui/login", "Extra", true, ""},
        {"name without a slash",
         [](AssetbundleMgr& m) { return Found(m.LoadAsset<engine::RawData>("Root")); }, "root", "Root", true,
         ""},
        {"material", [](AssetbundleMgr& m) { return Found(m.LoadMaterial("Role/Hero")); },
         "materials/role/hero", "Hero", false, "加载资源失败:Materials/Role/Hero  AssName:Hero"},
        {"texture", [](AssetbundleMgr& m) { return Found(m.LoadTexture("Icons/Sword")); },
         "textures/icons/sword", "Sword", false, "加载资源失败:Textures/Icons/Sword  AssName:Sword"},
        {"sprite atlas", [](AssetbundleMgr& m) { return Found(m.LoadSpriteAtlas("UIAtlas/Common")); },
         "uiatlas/common", "Common", false, "加载资源失败:UIAtlas/Common  AssName:Common"},
    };
    std::map<std::string, std::vector<std::string>> manifest;
    // Two cases share "ui/login"; the map folds them into one manifest entry.
    for (const NameRuleCase& c : cases) manifest[c.bundle] = {};
    Initialize(manifest);
    for (const NameRuleCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Every asset is stored as RawData, so the material, texture and atlas loads reach the
        // right bundle but find no asset of their type. The resulting error line reveals which
        // names were used.
        WriteBundle(c.bundle, {{c.asset, "RawData", "data"}});
        log.Clear();
        auto found = Await<bool>([&] { return c.call(*mgr); });
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.found);
        // The reference is taken even when the asset is not found, which proves that the call went
        // to this bundle.
        EXPECT_GE(RefCount(c.bundle), 1);
        if (!c.errorLine.empty()) {
            EXPECT_EQ(log.Count(LogLevel::Error), 1u);
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.errorLine));
        } else {
            EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        }
        // Needed between cases: the second one rewrites "ui/login" with "Extra" instead of
        // "Login", and a bundle still loaded from the first would not contain it.
        mgr->UnloadAssetBundle(c.bundle);
    }
}

TEST_F(AssetbundleMgrTest, AbsentAssetYieldsNothingAndOneErrorLineAndKeepsTheBundle) {
    Initialize({{"ui/login", {}}});
    WriteBundle("ui/login", {{"Login", "RawData", "x"}});
    // Drops whatever initialising logged, so the count below covers this one load.
    log.Clear();
    auto result = Await<std::shared_ptr<engine::RawData>>(
        [this] { return mgr->LoadAsset<engine::RawData>("UI/Login", "Nope"); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, nullptr);
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(log.Entries().back().text, "加载资源失败:UI/Login  AssName:Nope");
    // A failed asset lookup still leaves the caller holding one reference, which has to be
    // released like that of a successful load.
    EXPECT_EQ(RefCount("ui/login"), 1);

    mgr->UnloadAssetBundle("UI/Login");  // lower-cased like the load
    EXPECT_EQ(RefCount("ui/login"), 0);
}

TEST_F(AssetbundleMgrTest, MissingOrCorruptBundleYieldsNothingWithTheErrorLine) {
    // Both names are listed in the manifest, so the failures come from the files: one does not
    // exist, the other is 64 bytes of 0xff.
    Initialize({{"ui/gone", {}}, {"ui/broken", {}}});
    std::filesystem::create_directories(BundleDir() / "ui");
    std::ofstream(BundleDir() / "ui" / "broken", std::ios::binary) << std::string(64, '\xff');
    for (const std::string name : {"UI/Gone", "UI/Broken"}) {
        SCOPED_TRACE(name);
        log.Clear();
        auto result =
            Await<std::shared_ptr<engine::RawData>>([&] { return mgr->LoadAsset<engine::RawData>(name); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error,
                                 "加载资源失败:" + name + "  AssName:" + AssetbundleMgr::LastPart(name)));
        EXPECT_TRUE(log.Contains(LogLevel::Error, AssetbundleMgr::ToLower(name) + " is not exist."));
        // An unreadable file is reported through error lines and a null result; it must not
        // surface as an exception in the task.
        EXPECT_EQ(log.Count(LogLevel::Exception), 0u);
    }
}

TEST_F(AssetbundleMgrTest, TwoPrefabLoadsGiveTwoInstancesFromOneFileLoad) {
    Initialize({{"ui/uiroot", {}}});
    WriteBundle("ui/uiroot", {{"UIRoot", "Template", TemplateDocument("UIRoot")}});
    // Initialize switched the loader to errors only. The info lines counted below need the full
    // mode, so this has to follow it.
    AssetBundleManager::logMode = AssetBundles::LogMode::All;
    log.Clear();

    engine::SceneObject* first = nullptr;
    engine::SceneObject* second = nullptr;
    bool done = false;
    // The state is passed as parameters because a coroutine keeps those in its frame, whereas
    // captures would stay in the lambda object.
    auto body = [](AssetbundleMgr& m, engine::SceneObject*& a, engine::SceneObject*& b, bool& d) -> CTask<> {
        // Both loads are in flight at once.
        const std::vector<CTask<engine::SceneObject*>> loads = {m.LoadPrefab("UI/UIRoot"),
                                                                m.LoadPrefab("UI/UIRoot")};
        // The results come back in the order of the tasks, so each prefab can be taken by its
        // index.
        std::vector<engine::SceneObject*> made = co_await Tasks::RoutineBase::WaitForAll(loads);
        a = made.at(0);
        b = made.at(1);
        d = true;
    };
    Tasks::CTaskExtension::Run(body(*mgr, first, second, done));
    ASSERT_TRUE(StepUntil([&] { return done; }));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetName(), "UIRoot");
    EXPECT_EQ(first->GetScene(), engine::Scenes::GetActive());
    EXPECT_EQ(CountLines(LogLevel::Info, "Loading bundle file"), 1u);
    // Sharing the file load does not share the reference: two loads count 2, and each needs its
    // own release.
    EXPECT_EQ(RefCount("ui/uiroot"), 2);
}

TEST_F(AssetbundleMgrTest, PrefabWithoutTemplateFailsItsTask) {
    Initialize({{"ui/nothing", {}}});
    // The bundle loads, but holds only "Other", while the name rule asks it for "Nothing".
    WriteBundle("ui/nothing", {{"Other", "Template", TemplateDocument("Other")}});
    bool resumed = false;
    auto body = [](AssetbundleMgr& m, bool& r) -> CTask<> {
        co_await m.LoadPrefab("UI/Nothing");
        r = true;
    };
    Tasks::CTaskExtension::Run(body(*mgr, resumed));
    // The wait is on the logged exception, since a flag set after the failing co_await would never
    // become true. Unlike LoadAsset, which yields null, a prefab load without its template throws
    // into the awaiting task.
    ASSERT_TRUE(StepUntil([&] { return log.Count(LogLevel::Exception) > 0; }));
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "UI/Nothing"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "加载资源失败:UI/Nothing  AssName:Nothing"));
}

TEST_F(AssetbundleMgrTest, SceneLoadReportsProgressOncePerFrameThenOne) {
    Initialize({{"scene/maps/forest", {}}});
    // "Maps/Forest" is looked up as bundle "scene/maps/forest" and scene "Forest": the prefix and
    // lower case apply to the bundle, the last part names the scene.
    WriteScene("scene/maps/forest", "Forest", "Tree");
    std::vector<std::pair<std::int64_t, float>> calls;
    ASSERT_TRUE(AwaitVoid([&] {
        // The frame number is stored with each value, so the loop below can tell calls in separate
        // frames from repeated calls in one.
        return mgr->LoadScene("Maps/Forest", false,
                              [&](float p) { calls.emplace_back(engine::Time::GetFrameCount(), p); });
    }));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back().second, 1.0f);
    // The last call is left out because the closing 1.0 may share a frame with the report before
    // it. With four calls, only indices 1 and 2 are compared with their predecessors.
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_GT(calls[i].first, calls[i - 1].first) << "two calls in one frame";
        EXPECT_GE(calls[i].second, calls[i - 1].second);
    }
    engine::Scene* forest = engine::Scenes::Find("Forest");
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(engine::Scenes::GetActive(), forest);
    ASSERT_EQ(forest->GetRootObjects().size(), 1u);
    EXPECT_EQ(forest->GetRootObjects()[0]->GetName(), "Tree");
    // The loader's own object survives the scene change.
    EXPECT_NE(engine::SceneObject::Find("AssetBundleManager"), nullptr);
}

TEST_F(AssetbundleMgrTest, SceneLoadWithoutProgressCompletesBeforeTheSceneIsThere) {
    Initialize({{"scene/maps/forest", {}}});
    WriteScene("scene/maps/forest", "Forest", "Tree");
    bool done = false;
    auto body = [](AssetbundleMgr& m, bool& d) -> CTask<> {
        co_await m.LoadScene("Maps/Forest", true, nullptr);
        d = true;
    };
    Tasks::CTaskExtension::Run(body(*mgr, done));
    // With a null callback there is no progress loop to wait in, so the task has already finished
    // when Run returns, before any frame is stepped. Callers must not take its completion as a
    // sign that the scene exists.
    EXPECT_TRUE(done);
    EXPECT_EQ(engine::Scenes::Find("Forest"), nullptr);
    // The load goes on under the loader.
    EXPECT_TRUE(StepUntil([] { return engine::Scenes::Find("Forest") != nullptr; }));
}

TEST_F(AssetbundleMgrTest, SceneLoadOfAMissingBundleEndsTheProgressLoop) {
    Initialize({});
    std::vector<float> calls;
    ASSERT_TRUE(AwaitVoid(
        [&] { return mgr->LoadScene("Maps/Nowhere", false, [&](float p) { calls.push_back(p); }); }));
    ASSERT_FALSE(calls.empty());
    // The final 1.0 is reported for a failed load too, so it means "ended", not "loaded".
    EXPECT_EQ(calls.back(), 1.0f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "scene/maps/nowhere is not exist."));
}

}  // namespace
}  // namespace Orn::Assets::test
