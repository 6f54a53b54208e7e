// From content to screen: pack the sample content, store the server's files in the device's
// persistent data directory as the hot update would, point the location table at them, and load
// through the shell's asset bundle manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "apps/orn/Pack.h"
#include "engine/app/AtomicFile.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/Mesh.h"
#include "engine/bundle/RawData.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/Text.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/update/ABResInfo.h"
#include "shell/world/BTNodeValue.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"

namespace orn {
namespace {

namespace fs = std::filesystem;
using Orn::Tasks::CTask;

class PackToLoaderTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The templates use the UI widgets; the shell registers them before loading content.
        orn::RegisterStandardComponents();
        AssetBundles::AssetBundleManager::Reset();
        Orn::CTaskMgr::Create();
        mgr = Orn::AssetbundleMgr::Create();
    }
    void TearDown() override {
        AssetBundles::AssetBundleManager::Reset();
        EngineTest::TearDown();
    }

    // Packs the sample content; the server's files land in the persistent data directory and the
    // location table lists them, as a finished hot update leaves things.
    void PackAndInstall() {
        PackOptions options;
        options.content = ORN_DEMO_CONTENT;
        options.streamingAssets = Orn::Settings::StreamingAssetsDir();
        options.server = sandbox.Root() / "server";
        const PackResult result = Pack(options);
        ASSERT_TRUE(result.Ok()) << (result.errors.empty() ? "" : result.errors.front());

        const fs::path persistent = Orn::Settings::PersistentDataPath();
        const Orn::ABResInfo manifest(engine::ReadWholeFile(*options.server / "ABFiles.txt"), false);
        ASSERT_FALSE(manifest.dicFileInfo.empty());
        for (const auto& entry : manifest.dicFileInfo) {
            const std::string& name = entry->File;
            fs::create_directories((persistent / name).parent_path());
            fs::copy_file(*options.server / name, persistent / name, fs::copy_options::overwrite_existing);
            AssetBundles::AssetBundleManager::assetBundleURL[name] = (persistent / name).string();
        }
    }

    // Runs the body as a root task and steps frames until it ends (the bundle files are read by
    // the engine's loader threads, so real time has to pass too).
    void RunToEnd(std::function<CTask<>()> body) {
        bool done = false;
        auto wrapper = [&]() -> CTask<> {
            co_await body();
            done = true;
        };
        Orn::Tasks::CTaskExtension::Run(wrapper());
        // A time limit rather than a frame count: on a busy machine the loader threads may need
        // many frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::string entries;
        for (const auto& e : log.Entries())
            entries += std::string(engine::ToString(e.level)) + ": " + e.text + "\n";
        ASSERT_TRUE(done) << "the loads did not finish; the log:\n" << entries;
    }

    engine::test::DeviceSandbox sandbox;
    Orn::AssetbundleMgr* mgr = nullptr;
    engine::LogCapture log;
};

std::string TextOf(engine::Node& root, std::string_view path) {
    engine::Node* node = root.Find(path);
    if (!node) return "<missing " + std::string(path) + ">";
    auto* text = node->GetSceneObject().GetComponent<engine::ui::Text>();
    return text ? text->GetText() : "<no text>";
}

TEST_F(PackToLoaderTest, PackedContentLoadsThroughTheAssetBundleManager) {
    PackAndInstall();
    engine::SceneObject* ui = nullptr;
    std::shared_ptr<engine::RawData> strings;
    std::shared_ptr<engine::Texture> logo;
    std::shared_ptr<engine::SpriteAtlas> atlas;
    std::shared_ptr<engine::Material> material;
    float lastProgress = -1;
    RunToEnd([&]() -> CTask<> {
        co_await mgr->Initialize();
        ui = co_await mgr->LoadPrefab("UI/Main");
        strings = co_await mgr->LoadAsset<engine::RawData>("UI/Common", std::string("Strings"));
        logo = co_await mgr->LoadAsset<engine::Texture>("UI/Common", std::string("Logo"));
        atlas = co_await mgr->LoadSpriteAtlas("UIAtlas/Common");
        material = co_await mgr->LoadMaterial("Demo");
        co_await mgr->LoadScene("Lobby", true, [&](float p) { lastProgress = p; });
    });

    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetName(), "Main");
    EXPECT_EQ(ui->GetLayer(), 5);
    EXPECT_EQ(TextOf(ui->GetNode(), "Title"), "Orn Demo");
    EXPECT_EQ(TextOf(ui->GetNode(), "StartButton/Label"), "Start");
    // The button's frame is a sprite of the atlas bundle the screen depends on.
    const auto* frame =
        ui->GetNode().Find("StartButton")->GetSceneObject().GetComponent<engine::ui::NineSliceImage>();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetSprite());
    EXPECT_EQ(frame->GetSprite().GetSprite()->name, "corner");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->GetText(),
              engine::ReadWholeFile(fs::path(ORN_DEMO_CONTENT) / "UI/Common/Strings.txt"));
    ASSERT_NE(logo, nullptr);
    EXPECT_GT(logo->GetWidth(), 0);
    EXPECT_EQ(logo->GetPixels().size(), static_cast<std::size_t>(logo->GetWidth() * logo->GetHeight() * 4));

    ASSERT_NE(atlas, nullptr);
    // As many sprites as the atlas file names.
    const std::string atlasText =
        engine::ReadWholeFile(fs::path(ORN_DEMO_CONTENT) / "UIAtlas/Common/Common.atlas.json");
    std::size_t named = 0;
    for (auto at = atlasText.find("\"name\""); at != std::string::npos;
         at = atlasText.find("\"name\"", at + 1))
        ++named;
    EXPECT_EQ(atlas->GetSpriteCount(), named);
    EXPECT_GT(named, 2u);
    ASSERT_NE(atlas->GetSprite("corner"), nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShaderName(), "Custom/OcclusionTransparent");
    EXPECT_EQ(material->GetFloat("_Alpha"), std::optional<float>(0.5f));

    EXPECT_FLOAT_EQ(lastProgress, 1.0f);
    ASSERT_NE(engine::Scenes::Find("Lobby"), nullptr);
    engine::SceneObject* world = engine::SceneObject::Find("World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(TextOf(world->GetNode(), "Sign"), "Welcome");

    // The template's bundle depends on ui/common, which was loaded with it from the listed path.
    const auto& loaded = AssetBundles::AssetBundleManager::LoadedBundles();
    EXPECT_TRUE(loaded.count("ui/main"));
    EXPECT_TRUE(loaded.count("ui/common"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
}

TEST_F(PackToLoaderTest, LevelMeshesMaterialsSoundsAndTreesRoundTrip) {
    PackAndInstall();
    std::shared_ptr<engine::Material> brick;
    std::shared_ptr<engine::Mesh> ramp;
    std::shared_ptr<engine::AudioClip> sound;
    std::shared_ptr<BTNodeAsset> tree;
    RunToEnd([&]() -> CTask<> {
        co_await mgr->Initialize();
        co_await mgr->LoadScene("level/arena", "Arena", true, [](float) {});
        brick = co_await mgr->LoadMaterial("Brick");
        ramp = co_await mgr->LoadAsset<engine::Mesh>("Meshes/Ramp");
        sound = co_await mgr->LoadAsset<engine::AudioClip>("Audio/Pickup");
        tree = co_await mgr->LoadAsset<BTNodeAsset>("AI/Patrol");
    });
    // The level's ramp draws the bundle's mesh with the bundle's own material object.
    engine::SceneObject* rampObject = engine::SceneObject::Find("Ramp");
    ASSERT_NE(rampObject, nullptr);
    auto* renderer = rampObject->GetComponent<engine::Renderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(renderer->mesh, ramp);
    EXPECT_EQ(ramp->GetPositions().size(), 6u);
    EXPECT_EQ(ramp->GetTriangleCount(), 8u);
    EXPECT_EQ(ramp->GetParts()[0].materialName, "Brick");
    ASSERT_NE(brick, nullptr);
    ASSERT_EQ(renderer->GetSharedMaterials().size(), 1u);
    EXPECT_EQ(renderer->GetSharedMaterials()[0], brick);
    EXPECT_EQ(brick->GetShaderName(), "Standard");
    EXPECT_EQ(brick->GetVector("_Color"), std::optional<glm::vec4>(glm::vec4(0.72f, 0.38f, 0.3f, 1.0f)));
    // Its collider is the same triangles: a ray dropped onto the high end of the slope lands on it.
    auto* collider = rampObject->GetComponent<engine::MeshCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetIndices().size(), 24u);
    StepFrames(2);  // fixed colliders take their place in the physics steps
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({-10, 5, 9.5f}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.collider, collider);
    EXPECT_NEAR(hit.point.y, 0.875f, 1e-3f);  // 1.5 m up the 4 m slope that rises 1 m

    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetFormat(), engine::AudioFormat::Wav);
    EXPECT_DOUBLE_EQ(sound->GetLength(), 0.1);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->nodeValue.childNodeList.size(), 2u);
    const BTNodeValue& chase = tree->nodeValue.childNodeList[0].childNodeList[1];
    EXPECT_EQ(chase.NodeType, BehaviorTree::BTNodeType::Action);
    EXPECT_EQ(chase.scriptName, "Chase");
    ASSERT_TRUE(chase.sacriptArgs);
    EXPECT_EQ(*chase.sacriptArgs, std::vector<float>{3.5f});
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(PackToLoaderTest, ATruncatedInstalledBundleYieldsNothingAndTheErrorLine) {
    PackAndInstall();
    const fs::path file = AssetBundles::AssetBundleManager::assetBundleURL.at("ui/main");
    const std::string bytes = engine::ReadWholeFile(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);

    std::optional<std::shared_ptr<engine::Template>> main;
    RunToEnd([&]() -> CTask<> {
        co_await mgr->Initialize();
        main = co_await mgr->LoadAsset<engine::Template>("UI/Main");
    });
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(*main, nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ui/main is not exist."));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "加载资源失败:UI/Main  AssName:Main"));
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
}

// The "orn pack" line of a document's code blocks, with the program's path and the placeholders
// made real; empty when the document has none.
std::string DocumentedPackCommand(const fs::path& document, const fs::path& package, const fs::path& server) {
    std::istringstream lines(engine::ReadWholeFile(document));
    std::string line;
    bool inCode = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("```")) {
            inCode = !inCode;
            continue;
        }
        const std::size_t at = line.find("orn pack ");
        if (!inCode || at == std::string::npos) continue;
        std::string command = std::string(ORN_EXECUTABLE) + line.substr(at + 3);
        for (const auto& [placeholder, value] :
             {std::pair{std::string("<package>"), package.string()},
              std::pair{std::string("<server-folder>"), server.string()}}) {
            for (std::size_t p; (p = command.find(placeholder)) != std::string::npos;)
                command.replace(p, placeholder.size(), value);
        }
        return command;
    }
    return {};
}

TEST_F(PackToLoaderTest, TheDocumentedCommandPacksWhereTheShellReads) {
    for (const char* document : {"README.md", "samples/demo/README.md"}) {
        SCOPED_TRACE(document);
        // A package without content for each document.
        AssetBundles::AssetBundleManager::Reset();
        fs::remove_all(Orn::Settings::StreamingAssetsPath());
        fs::remove_all(sandbox.Root() / "server");
        const fs::path package = fs::path(Orn::Settings::StreamingAssetsDir()).parent_path();
        const std::string command =
            DocumentedPackCommand(fs::path(ORN_SOURCE_DIR) / document, package, sandbox.Root() / "server");
        ASSERT_FALSE(command.empty());
        const std::string run = "cd '" + std::string(ORN_SOURCE_DIR) + "' && " + command + " > '" +
                                (sandbox.Root() / "log").string() + "' 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0) << command << "\n"
                                               << engine::ReadWholeFile(sandbox.Root() / "log");

        // No location table: the shipped bundles are found where the shell looks by itself.
        engine::SceneObject* ui = nullptr;
        RunToEnd([&]() -> CTask<> {
            co_await mgr->Initialize();
            ui = co_await mgr->LoadPrefab("UI/Main");
        });
        ASSERT_NE(ui, nullptr) << command;
        EXPECT_EQ(ui->GetName(), "Main");
        const Orn::ABResInfo shipped(
            engine::ReadWholeFile(Orn::Settings::StreamingAssetsPath() + "ABFiles.txt"), true);
        EXPECT_NE(shipped.dicFileInfo.Find("ui/main"), nullptr);
    }
}

}  // namespace
}  // namespace orn
