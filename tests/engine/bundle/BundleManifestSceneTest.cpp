/*
 * Runs bundles through a full round trip: the writers put them in a temporary folder, asynchronous
 * requests load them back, and stepped frames drive each request to its end. The manifest tests
 * check dependency order and refused names, the writer tests check repeatable output and atomic
 * replacement, and the scene tests check activation, replacement and failure texts. Bundles and
 * scenes are reached through static lists, so one test could see what another left behind. The
 * fixture therefore unloads the loaded bundles after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/SceneLoad.h"
#include "engine/core/RelativePath.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/WholeFile.h"
#include "tests/engine/bundle/BundleTestSupport.h"
#include "tests/support/device/FailingWrites.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

using test::Bytes;
using test::Pump;

class BundleManifestSceneTest : public test::EngineTest {
protected:
    // Bundles are unloaded before the base class tears the engine down. The member dir outlives
    // this call, because the fixture object is destroyed only after TearDown returns.
    void TearDown() override {
        for (const auto& b : Bundle::GetAllLoadedBundles()) b->Unload(true);
        EngineTest::TearDown();
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed load
    // therefore still returns, and the result can be null.
    std::shared_ptr<Bundle> Load(const std::filesystem::path& path) {
        auto request = Bundle::LoadFromFileAsync(path.string());
        Pump(*request);
        EXPECT_TRUE(request->GetError().empty()) << request->GetError();
        return request->GetBundle();
    }
    test::TempDir dir;
};

std::string ReadAll(const std::filesystem::path& p) {
    return ReadWholeFile(p);
}

// From "a" the walk takes b and c, then d through b, then e through c; the second d and the way
// back to "a" are skipped. Depth-first order would give b, d, c, e instead.
TEST_F(BundleManifestSceneTest, ManifestBundleGivesDirectAndAllDependenciesBreadthFirst) {
    // a -> b, c; b -> d; c -> d, e; e -> a (a cycle back to the start)
    const BundleManifestWriter::DependencyMap deps = {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d", "e"}},
                                                      {"d", {}},         {"e", {"a"}}, {"lone", {}}};
    BundleManifestWriter::Make("Android", deps).Write(dir / "Android");
    const auto bundle = Load(dir / "Android");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetName(), "Android");
    auto request = bundle->LoadAssetAsync("AssetBundleManifest", BundleManifest::kTypeName);
    Pump(*request);
    // The cast gives null both for a missing asset and for one of another type, so the next check
    // covers both cases.
    const auto manifest = std::dynamic_pointer_cast<BundleManifest>(request->GetAsset());
    ASSERT_NE(manifest, nullptr) << request->GetError();
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", "d", "e", "lone"}));
    EXPECT_EQ(manifest->GetDirectDependencies("c"), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(manifest->GetAllDependencies("a"), (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_EQ(manifest->GetAllDependencies("e"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(manifest->GetAllDependencies("lone").empty());
    // A name that is not in the manifest gives an empty list, just like "lone", so callers cannot
    // tell the two apart by this result.
    EXPECT_TRUE(manifest->GetAllDependencies("unknown").empty());
}

TEST_F(BundleManifestSceneTest, ManifestRefusesUnknownAndSelfDependencies) {
    EXPECT_THROW(BundleManifestWriter::Make("Android", {{"a", {"missing"}}}), std::invalid_argument);
    EXPECT_THROW(BundleManifestWriter::Make("Android", {{"a", {"a"}}}), std::invalid_argument);
    EXPECT_THROW(BundleManifestWriter::Make("Android", {{"../a", {}}}), std::invalid_argument);
    // The same checks on read.
    BundleWriter w("Android");
    // Writing the JSON as plain asset bytes goes around BundleManifestWriter, which would throw
    // for "zz". The bundle itself still loads; the error comes up only when the manifest asset is
    // requested.
    w.AddAsset("AssetBundleManifest", "BundleManifest", "m.json", Bytes(R"({"bundles": {"a": ["zz"]}})"));
    w.Write(dir / "Android");
    const auto bundle = Load(dir / "Android");
    auto request = bundle->LoadAssetAsync("AssetBundleManifest", BundleManifest::kTypeName);
    Pump(*request);
    EXPECT_EQ(request->GetAsset(), nullptr);
    EXPECT_NE(request->GetError().find("does not list"), std::string::npos) << request->GetError();
}

TEST_F(BundleManifestSceneTest, WriterChecksNamesAndWritesReproduciblyByAtomicReplace) {
    EXPECT_THROW(BundleWriter(""), std::invalid_argument);
    EXPECT_THROW(BundleWriter("/abs"), std::invalid_argument);
    BundleWriter w("ok");
    // Each row breaks one rule and is otherwise acceptable. The name "x" can repeat because a
    // refused call adds nothing, which the size check further down confirms.
    const struct {
        const char* name;
        const char* type;
        const char* entry;
    } bad[] = {{"../x", "RawData", "x"},        {"x", "RawData", "a/../b"}, {"x", "", "x"},
               {"x", "RawData", "bundle.json"}, {"x", "RawData", "C:/x"},   {"x", "RawData", "a//b"}};
    for (const auto& b : bad)
        EXPECT_THROW(w.AddAsset(b.name, b.type, b.entry, {}), std::invalid_argument) << b.entry;
    w.AddAsset("x", "RawData", "x.txt", Bytes("1"));
    EXPECT_THROW(w.AddAsset("x", "RawData", "y.txt", {}), std::invalid_argument);  // same (name, type)
    EXPECT_THROW(w.AddScene("s", "x.txt", {}), std::invalid_argument);             // reused entry
    EXPECT_EQ(w.GetIndex().assets.size(), 1u);

    w.Write(dir / "out/ok");
    const std::string first = ReadAll(dir / "out/ok");
    // Without the pause both writes could fall within the same second and compare equal even if a
    // time were stored in the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new second for any time stamp
    w.Write(dir / "out/ok");
    EXPECT_EQ(ReadAll(dir / "out/ok"), first);
    const auto listing = engine::test::FolderEntries(dir / "out");
    EXPECT_EQ(listing, (std::set<std::string>{"ok"})) << "no temporary file is left behind";

    // A write that cannot finish leaves the old file as it was.
    {
        // The fault is kept in its own block so that it is gone before the file and folder are
        // checked. Failing at the rename tests the last step, where the new content would take the
        // place of the old.
        engine::test::FailingWrites fault(engine::FileFaultStage::Rename);
        EXPECT_THROW(w.Write(dir / "out/ok"), std::runtime_error);
    }
    EXPECT_EQ(ReadAll(dir / "out/ok"), first);
    EXPECT_EQ(engine::test::FolderEntries(dir / "out"), listing);
}

// An empty result means the path is acceptable, and other text describes the problem. Dots inside
// a segment pass, as in "x.y.z", while a segment that is just "." or ".." is refused.
TEST(RelativePathCheck, RefusesUnsafeBundleNames) {
    for (const char* good : {"a", "ui/uiroot", "Data/ILR/OrnHot", "x.y.z"})
        EXPECT_EQ(RelativePathProblem(good), "") << good;
    for (const char* bad : {"", "/a", "\\a", "C:a", "a/../b", "..", "a/./b", "a//b", "a/", "a\\..\\b"})
        EXPECT_NE(RelativePathProblem(bad), "") << bad;
    // The explicit length of 3 keeps the zero byte in the view. Built from the literal alone, the
    // view would end at "a", which is a good name.
    EXPECT_NE(RelativePathProblem(std::string_view("a\0b", 3)), "");
}

class SceneLoadTest : public BundleManifestSceneTest {
protected:
    // Only "Forest" is a usable scene: the second has no "objects" and the third has an object
    // without a name. AddScene accepts all three, so the bad ones fail at load time. The bundle
    // name differs from the file name, which lets a test tell which one a request reports.
    std::shared_ptr<Bundle> WriteScenes() {
        BundleWriter w("scene/maps/forest");
        w.AddScene(
            "Forest", "Forest.scene.json",
            Bytes(R"({"objects": [{"name": "Sun"}, {"name": "Ground", "children": [{"name": "Tree"}]}]})"));
        w.AddScene("NotAScene", "tpl.json", Bytes(R"({"name": "Template"})"));
        w.AddScene("Broken", "broken.json", Bytes(R"({"objects": [{"layer": 1}]})"));
        w.Write(dir / "forest");
        return Load(dir / "forest");
    }
};

TEST_F(SceneLoadTest, WaitsAtNinetyPercentUntilActivationIsAllowed) {
    const auto bundle = WriteScenes();
    // Gives the non-additive load an open scene to replace.
    Scene* old = Scenes::Create("Old", false);
    (void)old;
    auto request = SceneLoad::LoadSceneAsync("Forest", false);
    request->allowSceneActivation = false;
    // Reading takes an unknown number of frames, so the loop waits for the progress value, and the
    // deadline keeps a stuck load from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (request->GetProgress() < 0.9f && std::chrono::steady_clock::now() < deadline) test::PumpFor(1);
    EXPECT_FLOAT_EQ(request->GetProgress(), 0.9f);
    // Ten more frames show that the request is really held back and was not just caught one frame
    // before completing.
    test::PumpFor(10);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(Scenes::Find("Forest"), nullptr);

    request->allowSceneActivation = true;
    // One frame is enough here because the reading is already done and only activation remains.
    test::PumpFor(1);
    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(request->GetError().empty()) << request->GetError();
    Scene* forest = request->GetScene();
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->GetName(), "Forest");
    EXPECT_EQ(Scenes::GetActive(), forest);
    EXPECT_EQ(Scenes::Find("Old"), nullptr);  // replaced
    // Roots keep the order of the file, so index 1 is "Ground". "Tree" is its child and does not
    // count as a root.
    ASSERT_EQ(forest->GetRootObjects().size(), 2u);
    EXPECT_NE(forest->GetRootObjects()[1]->GetNode().Find("Tree"), nullptr);
    EXPECT_EQ(request->GetBundleName(), "scene/maps/forest");
}

TEST_F(SceneLoadTest, ARequestNeverNamesAnotherSceneAfterItsOwnIsUnloaded) {
    const auto bundle = WriteScenes();
    auto request = SceneLoad::LoadSceneAsync("Forest", true);
    Pump(*request);
    Scene* forest = request->GetScene();
    ASSERT_NE(forest, nullptr) << request->GetError();
    Scenes::Unload(forest);
    // Outside a frame the scene is freed at once; new scenes then tend to take its address (not
    // under AddressSanitizer, which keeps freed memory aside). The comparison below only uses the
    // old address, it never follows it.
    std::vector<Scene*> made;
    // The scenes stay open together until the check, so each has its own address, and sixteen of
    // them make reuse of the old one likely.
    for (int i = 0; i < 16; ++i) made.push_back(Scenes::Create("Other" + std::to_string(i), true));
    EXPECT_EQ(request->GetScene(), nullptr);
    for (Scene* other : made) Scenes::Unload(other);
}

// The test drops its only strong reference right after starting the load, so the load must keep
// its request alive by itself until it completes.
TEST_F(SceneLoadTest, AdditiveLoadKeepsOpenScenesAndGoesOnWithoutItsStarter) {
    const auto bundle = WriteScenes();
    Scene* old = Scenes::Create("Old", false);
    std::weak_ptr<SceneRequest> weak;
    {
        auto request = SceneLoad::LoadSceneAsync("Forest", true);
        weak = request;
    }
    // With no request left to ask, the scene appearing in the list is the sign of completion.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Scenes::Find("Forest") && std::chrono::steady_clock::now() < deadline) test::PumpFor(1);
    ASSERT_NE(Scenes::Find("Forest"), nullptr);
    EXPECT_EQ(Scenes::Find("Old"), old);
    EXPECT_EQ(Scenes::GetActive(), old);
    EXPECT_TRUE(weak.expired());  // released once complete
}

TEST_F(SceneLoadTest, UnknownOrBadScenesFailWithAnErrorText) {
    const auto bundle = WriteScenes();
    auto unknown = SceneLoad::LoadSceneAsync("Desert", false);
    // An unknown name fails inside the call itself, so no frame is pumped before this check.
    EXPECT_TRUE(unknown->IsDone());
    EXPECT_NE(unknown->GetError().find("\"Desert\" is in no loaded bundle"), std::string::npos);

    for (const char* name : {"NotAScene", "Broken"}) {
        auto request = SceneLoad::LoadSceneAsync(name, true);
        Pump(*request);
        EXPECT_EQ(request->GetScene(), nullptr) << name;
        EXPECT_NE(request->GetError().find("scene/maps/forest/"), std::string::npos) << request->GetError();
    }

    // A bundle unloaded while its scene is read.
    auto late = SceneLoad::LoadSceneAsync("Forest", true);
    // Unloads before any frame is stepped, while the request is still pending. The request must
    // then finish with an error instead of waiting forever.
    bundle->Unload(true);
    Pump(*late);
    EXPECT_EQ(late->GetScene(), nullptr);
    EXPECT_NE(late->GetError().find("unloaded"), std::string::npos);
}

}  // namespace
}  // namespace engine
