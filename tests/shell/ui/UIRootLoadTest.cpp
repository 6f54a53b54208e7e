// The UI root and screens loaded from real resource bundles (the sample content's "UI/UIRoot"),
// and atlas requests answered from bundles.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/bundle/BundleWriter.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/ui/UIAtlasLoader.h"
#include "shell/ui/UIMgr.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

// Binary mode keeps the PNG bytes unchanged. A file that cannot be opened gives an empty vector
// and no error here, so a wrong sample path shows up later as an empty asset.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Writes a small set of bundles into the streaming assets folder and brings up AssetbundleMgr on
// them. The manifest repeats the names passed to Write, so keep the two in step when adding a
// bundle.
class UIRootLoadTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The manager keeps its state in statics, so it is reset here and again in TearDown to
        // keep one test's bundles out of the next.
        AssetBundles::AssetBundleManager::Reset();
        AssetBundles::AssetBundleManager::BaseLocalPath = Settings::StreamingAssetsPath();
        const std::filesystem::path demo = std::filesystem::path(ORN_SOURCE_DIR) / "samples/demo/content";
        Write("ui/uiroot", [&](engine::BundleWriter& w) {
            w.AddAsset("UIRoot", "Template", "UIRoot.template.json",
                       ReadFile(demo / "UI/UIRoot/UIRoot.template.json"));
        });
        Write("ui/shop/main", [&](engine::BundleWriter& w) {
            w.AddAsset(
                "Main", "Template", "Main.template.json",
                Bytes(R"({"name": "Shop", "scale": [2, 2, 1], "components": [{"type": "RectNode"}]})"));
        });
        Write("uiatlas/common", [&](engine::BundleWriter& w) {
            w.AddAsset("Common", "SpriteAtlas", "Common.atlas.json",
                       ReadFile(demo / "UIAtlas/Common/Common.atlas.json"));
            w.AddAsset("CommonTexture", "Texture", "Common.png",
                       ReadFile(demo / "UIAtlas/Common/Common.png"));
        });
        // nlohmann::json turns a brace list made up of pairs that start with a string into an
        // object, so this becomes {"bundles": {"ui/uiroot": [], ...}} with an empty array per
        // bundle.
        nlohmann::json manifest{{"bundles",
                                 {{"ui/uiroot", nlohmann::json::array()},
                                  {"ui/shop/main", nlohmann::json::array()},
                                  {"uiatlas/common", nlohmann::json::array()}}}};
        Write(Settings::PlatformName(), [&](engine::BundleWriter& w) {
            w.AddAsset("AssetBundleManifest", "BundleManifest", "manifest.json", Bytes(manifest.dump()));
        });
        AssetbundleMgr::Create();
        ASSERT_TRUE(Run([]() -> Tasks::CTask<> { co_await AssetbundleMgr::I->Initialize(); }));
    }
    void TearDown() override {
        AssetBundles::AssetBundleManager::Reset();
        UITest::TearDown();
    }
    // Slashes in the bundle name become subfolders of the streaming assets path. A second call
    // with the same name stores a new version, which DuplicateLayerNamesFailTheRootInstall uses to
    // swap the root bundle after SetUp.
    void Write(const std::string& bundle, const std::function<void(engine::BundleWriter&)>& fill) {
        engine::BundleWriter writer(bundle);
        fill(writer);
        writer.Write(std::filesystem::path(Settings::StreamingAssetsPath()) / bundle);
    }
    // Runs the body as a root task, stepping frames until it ends; false if it never did.
    bool Run(std::function<Tasks::CTask<>()> body) {
        bool done = false;
        // The body and the flag are passed as parameters, not captured: the coroutine frame holds
        // its parameters, while a closure's captures would die with the temporary lambda at the
        // end of this statement.
        Tasks::CTaskExtension::Run([](std::function<Tasks::CTask<>()> b, bool& d) -> Tasks::CTask<> {
            co_await b();
            d = true;
        }(std::move(body), done));
        // The limit is ten seconds of real time, not a number of frames. A body that throws never
        // sets the flag, so it also comes back as false, after the full wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done;
    }
};

TEST_F(UIRootLoadTest, RootCoversTheCanvasAndItsLayersArePadded) {
    // The cutout spans 1840 to 1920, a height of 80, which must come back as an offset max of -80
    // on the five layers while the root itself stays at 0.
    engine::Device::Current().GetProfile().cutouts = {{300, 1840, 400, 80}};
    UIMgr::I->canvasAdaptive->SetCutoutsHeight();
    ASSERT_TRUE(Run([]() -> Tasks::CTask<> { co_await UIMgr::I->InitializeUIRoot(); }));
    UIMgr& ui = *UIMgr::I;
    ASSERT_TRUE(ui.UIRoot);
    EXPECT_EQ(ui.UIRoot->GetNode().GetParent(), &ui.canvas->GetNode());
    EXPECT_EQ(ui.UIRoot->GetAnchorMax(), glm::vec2(1, 1));
    EXPECT_EQ(ui.UIRoot->GetOffsetMax(), glm::vec2(0, 0));
    for (const char* layer : {"UIBackground", "UIMain", "UIPopup", "UITop", "UIGuide"}) {
        ASSERT_TRUE(ui._uiNodeList.contains(layer)) << layer;
        EXPECT_EQ(ui._uiNodeList.at(layer)->GetOffsetMax(), glm::vec2(0, -80)) << layer;
    }
    EXPECT_EQ(ui._uiNodeList.size(), 5u);

    engine::SceneObject* shop = nullptr;
    ASSERT_TRUE(Run([&]() -> Tasks::CTask<> { shop = co_await UIMgr::I->LoadUI("Shop/Main", "UIPopup"); }));
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->GetNode().GetParent(), &ui._uiNodeList.at("UIPopup")->GetNode());
    auto* rect = engine::ui::RectNode::Of(*shop);
    EXPECT_EQ(rect->GetAnchorMin(), glm::vec2(0, 0));
    EXPECT_EQ(rect->GetOffsetMin(), glm::vec2(0, 0));
    EXPECT_FLOAT_EQ(shop->GetNode().GetLocalScale().x, 2.0f);  // kept from the template

    // An unknown layer name is not fatal: the screen is still loaded, but hangs directly under
    // UIRoot, and an error names the missing node.
    ASSERT_TRUE(Run([&]() -> Tasks::CTask<> { shop = co_await UIMgr::I->LoadUI("Shop/Main", "UINowhere"); }));
    EXPECT_EQ(shop->GetNode().GetParent(), &ui.UIRoot->GetNode());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "未找到UI节点:UINowhere"));
}

TEST_F(UIRootLoadTest, DuplicateLayerNamesFailTheRootInstall) {
    Write("ui/uiroot", [](engine::BundleWriter& w) {
        w.AddAsset("UIRoot", "Template", "UIRoot.template.json", Bytes(R"({"name": "UIRoot",
            "components": [{"type": "RectNode"}], "children": [
              {"name": "UIMain", "components": [{"type": "RectNode"}]},
              {"name": "Group", "components": [{"type": "RectNode"}],
               "children": [{"name": "UIMain", "components": [{"type": "RectNode"}]}]}]})"));
    });
    // The error ends the task tree; the root's stop handler writes it as an exception entry.
    Tasks::CTaskExtension::Run(UIMgr::I->InitializeUIRoot());
    // The failed task never reports completion, and the fixture's Run would spend its full ten
    // seconds, so the loop watches the log and gives up after 2000 frames.
    for (int i = 0; i < 2000 && !log.Contains(engine::LogLevel::Exception, "Key: UIMain"); ++i) {
        StepFrames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception,
                             "An item with the same key has already been added. Key: UIMain"));
    // The first UIMain comes before the clash, yet the list must be empty: a failed install leaves
    // no partial set of layers.
    EXPECT_TRUE(UIMgr::I->_uiNodeList.empty());
}

TEST_F(UIRootLoadTest, AtlasRequestsAreLoggedAndAnswered) {
    auto* loader = canvasObject->AddComponent<UIAtlasLoader>();
    std::vector<std::shared_ptr<engine::SpriteAtlas>> answers;
    bool answered = false;
    loader->RequestAtlas("Common", [&](std::shared_ptr<engine::SpriteAtlas> atlas) {
        answers.push_back(std::move(atlas));
        answered = true;
    });
    // The request is logged at error level at once, before a frame is stepped and although the
    // atlas exists.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Common"));
    ASSERT_TRUE(
        Run([&]() -> Tasks::CTask<> { co_await Tasks::RoutineBase::WaitUntil([&] { return answered; }); }));
    answered = false;
    // A name without a bundle still gets its callback, with a null atlas; without that call the
    // wait below would run into the time limit.
    loader->RequestAtlas("Missing", [&](std::shared_ptr<engine::SpriteAtlas> atlas) {
        answers.push_back(std::move(atlas));
        answered = true;
    });
    ASSERT_TRUE(
        Run([&]() -> Tasks::CTask<> { co_await Tasks::RoutineBase::WaitUntil([&] { return answered; }); }));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0]);
    EXPECT_NE(answers[0]->GetSprite("logo"), nullptr);
    EXPECT_FALSE(answers[1]);
}

}  // namespace
}  // namespace Orn::test
