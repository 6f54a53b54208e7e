// Sprites of atlas bundles from content to screen: `orn pack` checks every sprite a template names
// against the bundles its own bundle depends on, and the shell resolves the same names through the
// loaded bundles (or, for an atlas not loaded yet, through UIAtlasLoader's late binding).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "apps/orn/Pack.h"
#include "engine/core/SceneObject.h"
#include "engine/render/UIRenderer.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Image.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/SpriteRef.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/tasks/CTaskExtension.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/ui/UIAtlasLoader.h"
#include "shell/update/ABResInfo.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/files/TempFolder.h"

namespace orn {
namespace {

namespace fs = std::filesystem;
using Orn::Tasks::CTask;

// Each test packs a small content tree and checks either the errors and warnings of Pack or the
// sprites the shell binds from the packed files. WriteGoodContent lays down a tree that packs, and
// tests then change single files of it. To go on to the shell, PackContent must come first, then
// Install, which lists the packed files and creates the managers, then Run, which steps frames
// until a coroutine has finished. The bundle manager's state is static and outlives a test object,
// so TearDown resets it.
constexpr const char* kAtlas = R"({"texture": "Common.png", "sprites": [
    {"name": "logo", "rect": [0, 0, 16, 16]},
    {"name": "corner", "rect": [16, 0, 16, 16], "border": [4, 4, 4, 4]}]})";

// The sprite component is second in the list, which is why errors about it point to
// /components/1/fields/sprite. Doubled braces are fmt's escape for literal ones. The arguments go
// in without JSON escaping, so they must not contain quotes.
std::string Panel(const std::string& sprite, const std::string& type = "Image") {
    return fmt::format(R"({{"name": "Panel", "components": [{{"type": "RectNode"}},
        {{"type": "{}", "fields": {{"sprite": "{}"}}}}]}})",
                       type, sprite);
}

// Adds to the engine fixture a content folder, a device sandbox and a log capture, with helpers
// that pack, install and load.
class PackAtlasTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterStandardComponents();
        WriteGoodContent();
    }
    void WriteGoodContent() {
        // Whole folders are removed, not just overwritten, because this runs again before each
        // refusal case and a file left by an earlier one could change the result.
        for (const char* folder : {"UI", "UIAtlas", "Parts"}) fs::remove_all(content / folder);
        // A 32x16 atlas: a red square and a framed one (blue border, white centre).
        engine::render::Picture png{32, 16, std::vector<std::uint8_t>(32 * 16 * 4)};
        // One buffer holds both sprites side by side: columns 0 to 15 are "logo", columns 16 to 31
        // are "corner".
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                // Four bytes per pixel in row order: (18, 8) starts at (8 * 32 + 18) * 4 = 1096.
                std::uint8_t* p = &png.rgba[static_cast<std::size_t>(y * 32 + x) * 4];
                // The frame is 4 pixels wide on each side, matching the "corner" border in kAtlas.
                // At y = 8, x = 18 and x = 29 are frame, while x = 22 is centre.
                const bool frame = x >= 16 && (x < 20 || x >= 28 || y < 4 || y >= 12);
                const glm::u8vec4 c = x < 16  ? glm::u8vec4(255, 0, 0, 255)
                                      : frame ? glm::u8vec4(0, 0, 255, 255)
                                              : glm::u8vec4(255, 255, 255, 255);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        engine::render::WritePng(png, content / "UIAtlas/Common/Common.png");
        content.Write("UIAtlas/Common/Common.atlas.json", kAtlas);
        content.Write("UIAtlas/Common/pack.json", "{}");
        // A bundle that exists but holds no atlas, needed by the refusal case that depends on it.
        // Its last name equals that of the atlas bundle, so only the full name tells them apart.
        content.Write("UI/Common/pack.json", "{}");
        content.Write("UI/Common/Note.txt", "not an atlas");
        // Dependencies use the lower-case bundle name, while the template's sprite keeps the
        // folder's spelling, so packing and loading both have to match the two.
        content.Write("UI/Panel/pack.json", R"({"dependencies": ["uiatlas/common"]})");
        content.Write("UI/Panel/Panel.template.json", Panel("UIAtlas/Common:corner", "NineSliceImage"));
    }
    void TearDown() override {
        AssetBundles::AssetBundleManager::Reset();
        EngineTest::TearDown();
    }

    // Every call packs the current content into the same server folder, so a test may edit files
    // and pack again. The result is returned unchecked; callers look at Ok(), errors or warnings.
    PackResult PackContent() {
        PackOptions options;
        options.content = content.Path();
        options.server = sandbox.Root() / "server";
        // Signed as every server folder is: an unsigned one would add a warning of its own.
        options.manifestKey = fs::path(ORN_SOURCE_DIR) / "samples/demo/keys/dev-signing-key.pem";
        return Pack(options);
    }

    // The packed files where a finished hot update leaves them, listed in the location table.
    void Install() {
        // Needs a successful PackContent before it, since the list of files is read from the
        // folder that wrote. Each entry is mapped to its full path there, so bundles load from
        // disk without a download.
        const fs::path server = sandbox.Root() / "server";
        const Orn::ABResInfo manifest(engine::ReadWholeFile(server / "ABFiles.txt"), false);
        for (const auto& entry : manifest.dicFileInfo)
            AssetBundles::AssetBundleManager::assetBundleURL[entry->File] = (server / entry->File).string();
        // The task manager is created before the bundle manager and before any Run, which needs it
        // to drive coroutines.
        Orn::CTaskMgr::Create();
        mgr = Orn::AssetbundleMgr::Create();
    }

    // Steps frames until `done` (loads are read on loader threads, so real time passes too).
    void StepUntil(const std::function<bool()>& done) {
        // A steady clock is not moved by changes of the system time, so the limit remains 20 real
        // seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Asks once more after the loop, so a condition met by the last frame still counts. On a
        // timeout the ASSERT leaves only this helper, and the calling test continues.
        ASSERT_TRUE(done()) << "timed out";
    }
    void Run(std::function<CTask<>()> body) {
        bool finished = false;
        // The coroutine reaches its captures through this lambda object, so the lambda must
        // outlive it. It does in a normal run, because the function returns only after finished is
        // set or the wait has timed out.
        auto wrapper = [&]() -> CTask<> {
            co_await body();
            // Reached only if the body ends normally; an exception from it leaves the flag false,
            // and the test then reports a timeout.
            finished = true;
        };
        Orn::Tasks::CTaskExtension::Run(wrapper());
        StepUntil([&] { return finished; });
    }

    std::string Errors(const PackResult& r) {
        std::string all;
        for (const auto& e : r.errors) all += e + "\n";
        return all;
    }

    engine::test::TempFolder content{"atlas-content"};
    engine::test::DeviceSandbox sandbox;
    // Null until Install has run, so tests that only pack must not use it.
    Orn::AssetbundleMgr* mgr = nullptr;
    engine::LogCapture log;
};

TEST_F(PackAtlasTest, ASpriteOfADependencyPacksAndResolvesThroughTheLoadedBundle) {
    const PackResult result = PackContent();
    ASSERT_TRUE(result.Ok()) << Errors(result);
    Install();
    engine::SceneObject* panel = nullptr;
    Run([&]() -> CTask<> {
        // The manager has to be initialised before it can load, and awaiting both in one coroutine
        // keeps that order. panel is captured by reference to carry the result out.
        co_await mgr->Initialize();
        panel = co_await mgr->LoadPrefab("UI/Panel");
    });
    ASSERT_NE(panel, nullptr);
    const auto* image = panel->GetComponent<engine::ui::NineSliceImage>();
    ASSERT_NE(image, nullptr);
    // Stops here on an empty reference, since the next lines dereference its sprite and atlas.
    ASSERT_TRUE(image->GetSprite()) << "no sprite; errors: " << log.Count(engine::LogLevel::Error);
    EXPECT_EQ(image->GetSprite().GetSprite()->name, "corner");
    EXPECT_EQ(image->GetSprite().GetSprite()->borderLeft, 4);
    EXPECT_EQ(image->GetSprite().GetAtlas()->GetBundleName(), "uiatlas/common");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);

    // Unloading the atlas's bundle takes the sprite with it: the reference reads as empty.
    AssetBundles::AssetBundleManager::UnloadAssetBundle("ui/panel");
    // The call names the panel's bundle, and the atlas bundle goes with it as its dependency. The
    // instance in the scene survives, so its image can still be asked.
    EXPECT_FALSE(image->GetSprite());
}

TEST_F(PackAtlasTest, AnAtlasNotLoadedYetIsBoundLateByAnEnabledUIAtlasLoader) {
    ASSERT_TRUE(PackContent().Ok());
    Install();
    // Initialises without loading a bundle, which leaves the atlas absent when the panel below
    // asks for it.
    Run([&]() -> CTask<> { co_await mgr->Initialize(); });
    engine::SceneObject::Create("Atlases")->AddComponent<UIAtlasLoader>();
    // A document of its own, outside any bundle: nothing has loaded uiatlas/common.
    const auto doc = engine::ObjectDocument::Parse(Panel("UIAtlas/Common:logo"), "late.json");
    engine::SceneObject* panel = doc->Instantiate();
    auto* image = panel->GetComponent<engine::ui::Image>();
    // Empty right after instantiation and filled some frames later: the pair of checks shows that
    // the binding happened late and not during Instantiate.
    EXPECT_FALSE(image->GetSprite());
    StepUntil([&] { return static_cast<bool>(image->GetSprite()); });
    EXPECT_EQ(image->GetSprite().GetSprite()->name, "logo");
    // RequestAtlas writes the tag as an error line first; nothing else is an error.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Common"));
    // Exactly one error, so the tag line is the whole of it; a failed load or a second request
    // that logged would raise the count.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);

    // Without a loader the same name is the error line of an atlas nobody has.
    log.Clear();
    // Disabled rather than destroyed, so the components still exist and the check covers the
    // enabled state.
    for (auto* loader : engine::SceneObject::Find("Atlases")->GetComponents<UIAtlasLoader>())
        loader->SetEnabled(false);
    AssetBundles::AssetBundleManager::Reset();
    // Uses an atlas name that no bundle of the content has, so the sprite stays empty and the
    // message can be matched by that name.
    const auto again = engine::ObjectDocument::Parse(Panel("UIAtlas/Other:logo"), "late.json");
    EXPECT_FALSE(again->Instantiate()->GetComponent<engine::ui::Image>()->GetSprite());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no sprite atlas \"UIAtlas/Other\""));
}

// Each case changes one file of the good content; pack must refuse it naming the file, the JSON
// pointer and the atlas.
TEST_F(PackAtlasTest, SpriteReferencesThatCannotResolveAreRefused) {
    // text replaces the whole of file, and every entry of fragments must occur somewhere in the
    // joined errors.
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        std::vector<std::string> fragments;
    };
    const std::string panelFile = "UI/Panel/Panel.template.json";
    const std::string pointer = "/components/1/fields/sprite";
    // Most cases break one reference. In the border case 9 + 8 = 17 exceeds the sprite's 16 pixels
    // although either value alone would fit, so the check has to add opposite sides.
    const Case cases[] = {
        {"atlas in no dependency",
         "UI/Panel/pack.json",
         "{}",
         {panelFile, pointer, "\"UIAtlas/Common\"", "does not depend on", "add \"uiatlas/common\""}},
        {"atlas of no bundle",
         "UI/Panel/Panel.template.json",
         Panel("UIAtlas/Missing:corner"),
         {panelFile, pointer, "\"UIAtlas/Missing\"",
          "no bundle of the content is named \"uiatlas/missing\""}},
        {"unknown sprite",
         "UI/Panel/Panel.template.json",
         Panel("UIAtlas/Common:cornr"),
         {panelFile, pointer, "\"UIAtlas/Common\" has no sprite \"cornr\""}},
        {"a bundle without that atlas",
         "UI/Panel/pack.json",
         R"({"dependencies": ["uiatlas/common", "ui/common"]})",
         {}},  // filled below
        {"no colon",
         "UI/Panel/Panel.template.json",
         Panel("UIAtlas/Common"),
         {panelFile, pointer, "is not a sprite; expected \"<atlas>:<sprite>\""}},
        {"no sprite part",
         "UI/Panel/Panel.template.json",
         Panel("UIAtlas/Common:"),
         {panelFile, pointer, "is not a sprite"}},
        {"no atlas part",
         "UI/Panel/Panel.template.json",
         Panel(":corner"),
         {panelFile, pointer, "is not a sprite"}},
        {"an atlas holder naming a sprite",
         "UI/Panel/Panel.template.json",
         R"({"name": "Panel", "components": [{"type": "SpriteAtlasSouce", "fields": {"Souce": "UIAtlas/Common:corner"}}]})",
         {panelFile, "/components/0/fields/Souce", "is not an atlas name"}},
        {"an atlas holder of a missing atlas",
         "UI/Panel/Panel.template.json",
         R"({"name": "Panel", "components": [{"type": "SpriteAtlasList", "fields": {"AtlasList": ["UIAtlas/Common", "UIAtlas/Gone"]}}]})",
         {panelFile, "/components/0/fields/AtlasList/1", "\"UIAtlas/Gone\""}},
        {"nine-slice borders larger than the sprite",
         "UIAtlas/Common/Common.atlas.json",
         R"({"texture": "Common.png", "sprites": [{"name": "corner", "rect": [16, 0, 16, 16], "border": [9, 0, 8, 0]}]})",
         {"UIAtlas/Common/Common.atlas.json", "/sprites/0/border", "larger than the 16x16 sprite"}},
        {"a scroll view without content",
         "UI/Panel/Panel.template.json",
         R"({"name": "Panel", "components": [{"type": "RectNode"}, {"type": "ScrollView", "fields": {"vertical": true}}]})",
         {panelFile, "/components/1/fields/content", "needs its content"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the tree first, because cases alter different files and one broken file would
        // otherwise add its error to the next case.
        WriteGoodContent();
        content.Write(c.file, c.text);
        std::vector<std::string> fragments = c.fragments;
        // This case needs two files changed. With ui/common among the dependencies the bundle
        // lookup succeeds, so the error must come from the missing atlas inside it.
        if (std::string(c.what) == "a bundle without that atlas") {
            content.Write(panelFile, Panel("UI/Common:Note"));
            fragments = {panelFile, pointer, "bundle \"ui/common\" has no sprite atlas \"Common\""};
        }
        const PackResult result = PackContent();
        // Ends the whole test, later cases included, when a case packs; the fragments below use
        // EXPECT, so each missing one is reported.
        ASSERT_FALSE(result.Ok());
        const std::string errors = Errors(result);
        for (const std::string& f : fragments)
            EXPECT_NE(errors.find(f), std::string::npos) << f << " in\n" << errors;
    }
}

// Two separate faults in one template must give two warnings while the pack still succeeds: a root
// that is not stretched, and a nine-slice image using "logo", which has no border in kAtlas.
TEST_F(PackAtlasTest, PackWarnsAboutScreenRootsLoadUIReplacesAndUnslicedNineSlices) {
    content.Write("UI/Panel/Panel.template.json", R"({"name": "Panel", "components": [
        {"type": "RectNode", "fields": {"anchors": [0.5, 1, 0.5, 1], "anchoredY": -100, "width": 600}},
        {"type": "NineSliceImage", "fields": {"sprite": "UIAtlas/Common:logo"}}]})");
    // Not a screen: a root placed by hand in a bundle outside "ui/" is not warned about.
    content.Write("Parts/Badge/pack.json", "{}");
    content.Write(
        "Parts/Badge/Badge.template.json",
        R"({"name": "Badge", "components": [{"type": "RectNode", "fields": {"anchors": [0, 0, 0, 0]}}]})");
    const PackResult result = PackContent();
    ASSERT_TRUE(result.Ok()) << Errors(result);
    // An ASSERT, because the next line reads entries 0 and 1. The two are then joined, so their
    // order does not matter.
    ASSERT_EQ(result.warnings.size(), 2u);
    std::string all = result.warnings[0] + "\n" + result.warnings[1];
    for (const char* f :
         {"UI/Panel/Panel.template.json: /components/0/fields", "\"anchors\", \"anchoredY\", \"width\"",
          "LoadUI stretches a screen's root over its layer", "/components/1/fields/sprite",
          "sprite \"logo\" of atlas \"UIAtlas/Common\" has no \"border\""})
        EXPECT_NE(all.find(f), std::string::npos) << f << " in\n" << all;

    // A root already stretched over its layer, as the sample screens are, is fine.
    content.Write("UI/Panel/Panel.template.json", R"({"name": "Panel", "components": [
        {"type": "RectNode", "fields": {"anchors": [0, 0, 1, 1], "offsets": [0, 0, 0, 0]}}]})");
    // The badge is still in the content, so an empty list also confirms again that its root draws
    // no warning.
    EXPECT_TRUE(PackContent().warnings.empty());
}

}  // namespace
}  // namespace orn
