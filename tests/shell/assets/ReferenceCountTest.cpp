// Scripts of loads, releases and failures over a chain a -> b -> c and a diamond, with every count
// checked after every step. A count reads "<state><references>": L loaded, P file loading, F no file
// (failed); bundles without references and without a file are left out.
#include <zip.h>

#include <fstream>
#include <sstream>

#include "engine/bundle/RawData.h"
#include "tests/shell/assets/AssetsTestSupport.h"

namespace Orn::Assets::test {
namespace {

using AssetBundles::AssetBundleManager;

// Load and Release act on the manager, Break and Repair only rewrite the bundle's file on disk,
// and Settle waits for pending loads.
enum class Act { Load, Release, Settle, Break, Repair };

// The expected text covers the whole graph, not just the named bundle, so a step that should
// change nothing repeats the text of the step before it.
struct Step {
    Act act;
    std::string bundle;    // unused by Settle
    std::string expected;  // every count after the step
};

// Steps share one manager state, so each expected text is the result of all the steps before it;
// inserting or removing one means recomputing those that follow.
struct Script {
    std::string name;
    std::vector<Step> steps;
};

// The ways a bundle file can fail to load.
enum class Damage { Truncated, Empty, NotAnArchive, IndexMissing };

// Drives the static AssetBundleManager through scripts. The fixture remembers which bundles exist
// and keeps every load operation alive until the test ends.
class ReferenceCountTest : public AssetsTest {
protected:
    // Writes the manifest, waits for the manager to take it in, then writes an intact file for
    // each bundle. The names come out of a std::map and so are sorted, which fixes the order in
    // which Counts prints them.
    void Prepare(const std::map<std::string, std::vector<std::string>>& graph) {
        // ChainScripts and DiamondScripts call Prepare repeatedly on one fixture, so names from
        // the previous round must go first.
        names.clear();
        WriteManifest(graph);
        auto operation = AssetBundleManager::Initialize();
        ASSERT_TRUE(StepUntil([&] { return operation->IsDone(); }));
        ASSERT_TRUE(AssetBundleManager::GetManifest()) << operation->Error;
        for (const auto& [name, unused] : graph) {
            names.push_back(name);
            Repair(name);
        }
    }

    // The single asset carries the bundle's own name, which lets Run pass step.bundle as both
    // bundle and asset.
    void Repair(const std::string& name) { WriteBundle(name, {{name, "RawData", "content of " + name}}); }

    // Each case leaves a file in place under the bundle's name, so the load fails on the content
    // and not on a missing path.
    void Break(const std::string& name, Damage damage) {
        const std::filesystem::path file = BundleDir() / name;
        switch (damage) {
            case Damage::Truncated: {
                // Start from an intact archive, so that the half size is taken from a full file
                // even if this one was damaged before. A zip keeps its central directory at the
                // end, which the cut removes.
                Repair(name);
                const auto size = std::filesystem::file_size(file);
                std::filesystem::resize_file(file, size / 2);
                break;
            }
            case Damage::Empty:
                // Opening with trunc is enough to leave zero bytes; the temporary stream closes at
                // the end of the statement.
                std::ofstream(file, std::ios::binary | std::ios::trunc);
                break;
            case Damage::NotAnArchive:
                std::ofstream(file, std::ios::binary | std::ios::trunc) << "just some text";
                break;
            // This archive opens correctly as a zip but holds only the entry assets/x, so the
            // failure comes later than in the other cases.
            case Damage::IndexMissing: {
                int error = 0;
                zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
                ASSERT_NE(zip, nullptr);
                static const char kText[] = "no index here";
                // The final 0 tells libzip not to free the buffer. libzip reads it only in
                // zip_close, so the text must outlive this call, which the static array does. The
                // minus one drops the terminating zero.
                zip_source_t* source = zip_source_buffer(zip, kText, sizeof kText - 1, 0);
                ASSERT_GE(zip_file_add(zip, "assets/x", source, ZIP_FL_ENC_UTF_8), 0);
                // The archive is written to disk here; until then the added entry exists only in
                // memory.
                ASSERT_EQ(zip_close(zip), 0);
                break;
            }
        }
    }

    // Builds one line such as "a:L1 b:F2 c:L2" by asking the manager about each known bundle. F is
    // inferred: the bundle is neither loaded nor loading, yet references to it remain.
    std::string Counts() const {
        std::ostringstream out;
        for (const std::string& name : names) {
            const std::int32_t count = AssetBundleManager::ReferenceCount(name);
            const bool loaded = AssetBundleManager::LoadedBundles().contains(name);
            const bool loading = AssetBundleManager::IsLoading(name);
            // A bundle released while its file still loads has count 0 but stays listed, as
            // "a:P0".
            if (!loaded && !loading && count == 0) continue;
            if (out.tellp() > 0) out << ' ';
            out << name << ':' << (loaded ? 'L' : loading ? 'P' : 'F') << count;
        }
        return out.str();
    }

    // Runs the steps in order and compares all counts after each one. A failed ASSERT returns only
    // from this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE. A wrong count is
    // only an EXPECT, so the later steps still run. The damage matters only to Break steps.
    void Run(const Script& script, Damage damage = Damage::Truncated) {
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const Step& step = script.steps[i];
            SCOPED_TRACE(script.name + ", step " + std::to_string(i + 1));
            switch (step.act) {
                case Act::Load:
                    operations.push_back(AssetBundleManager::LoadAssetAsync(step.bundle, step.bundle,
                                                                            engine::RawData::kTypeName));
                    break;
                case Act::Release:
                    AssetBundleManager::UnloadAssetBundle(step.bundle);
                    break;
                case Act::Settle:
                    // Both conditions must hold in the same poll: no bundle file still loading,
                    // and no operation still in progress.
                    ASSERT_TRUE(StepUntil([&] {
                        for (const std::string& name : names)
                            if (AssetBundleManager::IsLoading(name)) return false;
                        return AssetBundleManager::InProgressCount() == 0;
                    }));
                    break;
                case Act::Break:
                    Break(step.bundle, damage);
                    break;
                case Act::Repair:
                    Repair(step.bundle);
                    break;
            }
            // Checked after Break and Repair too, which shows that changing a file does not move a
            // count by itself.
            EXPECT_EQ(Counts(), step.expected);
#if ORN_VALIDATE
            // An empty text means that the manager found no broken rule in its own bookkeeping.
            EXPECT_EQ(AssetBundleManager::FindBrokenReferenceRule(), "");
#endif
        }
    }

    std::vector<std::string> names;
    std::vector<std::shared_ptr<AssetBundles::AssetBundleLoadAssetOperationFull>> operations;
};

// Only direct dependencies are listed, but a load counts through the whole chain. One load of a
// and one of b give a 1, b 2 and c 2.
const std::map<std::string, std::vector<std::string>> kChain = {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}};

TEST_F(ReferenceCountTest, ChainScripts) {
    // A release gives back only what a direct load of that bundle took. With a and b loaded once
    // each, b stands at 2; the first release of b leaves 1, which belongs to a, and a second
    // changes nothing. Loading a failed bundle again raises its count without reading the file, as
    // in c:F1 to c:F2. Releasing c then drops its error as well as a reference, so the next load
    // goes to c:P2 and reads the repaired file.
    const std::vector<Script> scripts = {
        {"a bundle first loaded as a dependency holds its own dependencies once loaded directly",
         {{Act::Load, "a", "a:P1 b:P1 c:P1"},
          {Act::Settle, "", "a:L1 b:L1 c:L1"},
          {Act::Load, "b", "a:L1 b:L2 c:L2"},
          {Act::Release, "a", "b:L1 c:L1"},
          {Act::Release, "b", ""}}},
        {"loads gathered while the files load",
         {{Act::Load, "a", "a:P1 b:P1 c:P1"},
          {Act::Load, "b", "a:P1 b:P2 c:P2"},
          {Act::Load, "a", "a:P2 b:P3 c:P3"},
          {Act::Settle, "", "a:L2 b:L3 c:L3"},
          {Act::Release, "a", "a:L1 b:L2 c:L2"},
          {Act::Release, "b", "a:L1 b:L1 c:L1"},
          {Act::Release, "a", ""}}},
        {"releases while loading, and more releases than loads",
         {{Act::Load, "a", "a:P1 b:P1 c:P1"},
          {Act::Release, "a", "a:P0 b:P0 c:P0"},
          {Act::Release, "a", "a:P0 b:P0 c:P0"},
          {Act::Release, "b", "a:P0 b:P0 c:P0"},
          {Act::Load, "b", "a:P0 b:P1 c:P1"},
          {Act::Settle, "", "b:L1 c:L1"},
          {Act::Release, "c", "b:L1 c:L1"},
          {Act::Load, "a", "a:P1 b:L2 c:L2"},
          {Act::Settle, "", "a:L1 b:L2 c:L2"},
          {Act::Release, "b", "a:L1 b:L1 c:L1"},
          {Act::Release, "b", "a:L1 b:L1 c:L1"},
          {Act::Release, "a", ""}}},
        {"a failed middle bundle keeps every holder's references",
         {{Act::Break, "b", ""},
          {Act::Load, "a", "a:P1 b:P1 c:P1"},
          {Act::Load, "b", "a:P1 b:P2 c:P2"},
          {Act::Settle, "", "a:L1 b:F2 c:L2"},
          {Act::Release, "b", "a:L1 b:F1 c:L1"},
          {Act::Release, "b", "a:L1 b:F1 c:L1"},
          {Act::Repair, "b", "a:L1 b:F1 c:L1"},
          {Act::Load, "a", "a:L2 b:P2 c:L2"},
          {Act::Settle, "", "a:L2 b:L2 c:L2"},
          {Act::Release, "a", "a:L1 b:L1 c:L1"},
          {Act::Release, "a", ""}}},
        {"a failed bundle is read again with the references still held once its error is removed",
         {{Act::Break, "c", ""},
          {Act::Load, "a", "a:P1 b:P1 c:P1"},
          {Act::Settle, "", "a:L1 b:L1 c:F1"},
          {Act::Load, "c", "a:L1 b:L1 c:F2"},
          {Act::Repair, "c", "a:L1 b:L1 c:F2"},
          {Act::Release, "c", "a:L1 b:L1 c:F1"},
          {Act::Load, "c", "a:L1 b:L1 c:P2"},
          {Act::Settle, "", "a:L1 b:L1 c:L2"},
          {Act::Release, "a", "c:L1"},
          {Act::Release, "c", ""}}},
        {"a failed top bundle releases its dependencies only with its holders",
         {{Act::Break, "a", ""},
          {Act::Load, "b", "b:P1 c:P1"},
          {Act::Load, "a", "a:P1 b:P2 c:P2"},
          {Act::Settle, "", "a:F1 b:L2 c:L2"},
          {Act::Release, "b", "a:F1 b:L1 c:L1"},
          {Act::Release, "a", ""}}},
    };
    // Every script runs with every damage, because the counts must not depend on how a file
    // failed.
    for (const Damage damage :
         {Damage::Truncated, Damage::Empty, Damage::NotAnArchive, Damage::IndexMissing}) {
        SCOPED_TRACE("damage " + std::to_string(static_cast<int>(damage)));
        for (const Script& script : scripts) {
            // The manager is static and would carry bundles from one script to the next. The path
            // is set after the reset and before Prepare, which starts Initialize.
            AssetBundleManager::Reset();
            AssetBundleManager::BaseLocalPath = Settings::StreamingAssetsPath();
            ASSERT_NO_FATAL_FAILURE(Prepare(kChain));
            ASSERT_NO_FATAL_FAILURE(Run(script, damage));
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(ReferenceCountTest, DiamondScripts) {
    // top -> left, right; left -> bottom; right -> bottom: top holds bottom once, not twice.
    const std::map<std::string, std::vector<std::string>> diamond = {
        {"bottom", {}}, {"left", {"bottom"}}, {"right", {"bottom"}}, {"top", {"left", "right"}}};
    // The count of bottom is the sum of the loads of top, left and right: one each gives 3, and
    // releasing top leaves 2. In the second script top still reaches L1 although bottom has
    // failed, and loading it raises bottom to F3 without a new read.
    const std::vector<Script> scripts = {
        {"shared bottom",
         {{Act::Load, "top", "bottom:P1 left:P1 right:P1 top:P1"},
          {Act::Settle, "", "bottom:L1 left:L1 right:L1 top:L1"},
          {Act::Load, "left", "bottom:L2 left:L2 right:L1 top:L1"},
          {Act::Load, "right", "bottom:L3 left:L2 right:L2 top:L1"},
          {Act::Release, "top", "bottom:L2 left:L1 right:L1"},
          {Act::Release, "left", "bottom:L1 right:L1"},
          {Act::Release, "right", ""}}},
        {"failed bottom under both sides",
         {{Act::Break, "bottom", ""},
          {Act::Load, "left", "bottom:P1 left:P1"},
          {Act::Load, "right", "bottom:P2 left:P1 right:P1"},
          {Act::Settle, "", "bottom:F2 left:L1 right:L1"},
          {Act::Load, "top", "bottom:F3 left:L2 right:L2 top:P1"},
          {Act::Settle, "", "bottom:F3 left:L2 right:L2 top:L1"},
          {Act::Release, "left", "bottom:F2 left:L1 right:L2 top:L1"},
          {Act::Release, "top", "bottom:F1 right:L1"},
          {Act::Release, "right", ""}}},
    };
    for (const Script& script : scripts) {
        AssetBundleManager::Reset();
        AssetBundleManager::BaseLocalPath = Settings::StreamingAssetsPath();
        ASSERT_NO_FATAL_FAILURE(Prepare(diamond));
        ASSERT_NO_FATAL_FAILURE(Run(script));
    }
}

// After the three loads c has 3 references, from b, a and c itself. The first release of b takes
// one, the two surplus releases take none, and releasing a leaves the 1 that belongs to c.
TEST_F(ReferenceCountTest, ReleasingAFailedBundleNeverStealsAnotherUsersAssets) {
    // b fails; a's user must keep c (and the asset read from it) through every release of b.
    ASSERT_NO_FATAL_FAILURE(Prepare(kChain));
    Break("b", Damage::Truncated);
    auto b = AssetBundleManager::LoadAssetAsync("b", "b", engine::RawData::kTypeName);
    auto a = AssetBundleManager::LoadAssetAsync("a", "a", engine::RawData::kTypeName);
    auto c = AssetBundleManager::LoadAssetAsync("c", "c", engine::RawData::kTypeName);
    // A failed load also ends as done, so waiting for b does not hang.
    ASSERT_TRUE(StepUntil([&] { return a->IsDone() && b->IsDone() && c->IsDone(); }));
    EXPECT_EQ(b->Error, "b is not exist.");
    const auto text = c->GetAsset<engine::RawData>();
    ASSERT_TRUE(text);
    for (int i = 0; i < 3; ++i) AssetBundleManager::UnloadAssetBundle("b");
    AssetBundleManager::UnloadAssetBundle("a");
    EXPECT_FALSE(text->IsDestroyed());
    EXPECT_TRUE(AssetBundleManager::LoadedBundles().contains("c"));
    // This gives back the last reference, so the bundle goes and takes its asset with it, although
    // the local handle still exists.
    AssetBundleManager::UnloadAssetBundle("c");
    EXPECT_TRUE(text->IsDestroyed());
}

}  // namespace
}  // namespace Orn::Assets::test
