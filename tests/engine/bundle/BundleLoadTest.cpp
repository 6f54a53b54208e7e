#include <gtest/gtest.h>

#include <fstream>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/RawData.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/ComponentRegistry.h"
#include "tests/engine/bundle/BundleTestSupport.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

using test::Bytes;
using test::Pump;

struct Label : Component {
    std::string text;
};

class BundleLoadTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        static const bool once = [] {
            ComponentRegistry::Register<Label>(
                "Label", [](Label& l, const FieldReader& r) { l.text = r.GetString("text"); });
            return true;
        }();
        (void)once;
    }
    void TearDown() override {
        for (const auto& b : Bundle::GetAllLoadedBundles()) b->Unload(true);
        EngineTest::TearDown();
    }

    // "ui/main": every built-in kind, plus a scene.
    std::filesystem::path WriteUiBundle(const std::string& file = "ui_main") {
        BundleWriter w("ui/main");
        w.AddAsset("Readme", "RawData", "Readme.txt", Bytes("\xEF\xBB\xBFhello"));
        w.AddAsset("Logo", "Texture", "Logo.png", test::MakePng(4, 2));
        w.AddAsset("Icons", "SpriteAtlas", "Icons.atlas.json",
                   Bytes(R"({"texture": "Icons.png", "sprites": [{"name": "Coin", "rect": [1, 0, 2, 2]}]})"));
        w.AddAsset("IconsImage", "Texture", "Icons.png", test::MakePng(4, 4));
        w.AddAsset(
            "Glow", "Material", "Glow.material.json",
            Bytes(R"({"shader": "Custom/Glow", "floats": {"_Alpha": 0.5}, "vectors": {"_Color": [1, 0, 0, 1]},
                             "textures": {"_MainTex": "Logo"}})"));
        w.AddAsset(
            "Main", "Template", "Main.template.json",
            Bytes(
                R"({"name": "Main", "children": [{"name": "Title", "components": [{"type": "Label", "fields": {"text": "Hi"}}]}]})"));
        w.AddScene("Lobby", "Lobby.scene.json", Bytes(R"({"objects": [{"name": "Camera"}]})"));
        const auto path = dir / file;
        w.Write(path);
        return path;
    }

    std::shared_ptr<Bundle> Load(const std::filesystem::path& path) {
        auto request = Bundle::LoadFromFileAsync(path.string());
        Pump(*request);
        EXPECT_TRUE(request->GetError().empty()) << request->GetError();
        return request->GetBundle();
    }

    std::shared_ptr<AssetRequest> LoadAsset(Bundle& bundle, std::string name, std::string_view type) {
        auto request = bundle.LoadAssetAsync(std::move(name), type);
        Pump(*request);
        return request;
    }

    test::TempDir dir;
};

TEST_F(BundleLoadTest, LoadsIndexAndEveryBuiltInKind) {
    auto request = Bundle::LoadFromFileAsync(WriteUiBundle().string());
    // Completion is raised by the frame loop, never inside the call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(request->IsDone());
    Pump(*request);
    const auto bundle = request->GetBundle();
    ASSERT_NE(bundle, nullptr) << request->GetError();
    EXPECT_EQ(bundle->GetName(), "ui/main");
    EXPECT_TRUE(bundle->Contains("Logo"));
    EXPECT_FALSE(bundle->Contains("logo"));
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Readme", "Logo", "Icons", "IconsImage", "Glow", "Main"}));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Lobby"});

    auto raw =
        std::dynamic_pointer_cast<RawData>(LoadAsset(*bundle, "Readme", RawData::kTypeName)->GetAsset());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->GetText(), "hello");
    EXPECT_EQ(raw->GetBytes().size(), 8u);
    EXPECT_EQ(raw->GetBundleName(), "ui/main");

    auto logo =
        std::dynamic_pointer_cast<Texture>(LoadAsset(*bundle, "Logo", Texture::kTypeName)->GetAsset());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetWidth(), 4);
    EXPECT_EQ(logo->GetHeight(), 2);
    // Pixel (3, 1) is (3, 1, 7, 255).
    EXPECT_EQ(logo->GetPixels()[(1 * 4 + 3) * 4 + 0], 3);
    EXPECT_EQ(logo->GetPixels()[(1 * 4 + 3) * 4 + 1], 1);
    EXPECT_EQ(logo->GetPixels()[(1 * 4 + 3) * 4 + 2], 7);

    auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(
        LoadAsset(*bundle, "Icons", SpriteAtlas::kTypeName)->GetAsset());
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetSpriteCount(), 1u);
    ASSERT_NE(atlas->GetSprite("Coin"), nullptr);
    EXPECT_EQ(atlas->GetSprite("Coin")->width, 2);
    EXPECT_EQ(atlas->GetSprite("Nope"), nullptr);
    EXPECT_EQ(atlas->GetTexture()->GetWidth(), 4);

    auto glow =
        std::dynamic_pointer_cast<Material>(LoadAsset(*bundle, "Glow", Material::kTypeName)->GetAsset());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetShaderName(), "Custom/Glow");
    EXPECT_EQ(glow->GetFloat("_Alpha"), 0.5f);
    EXPECT_EQ(glow->GetVector("_Color"), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(glow->GetTextureName("_MainTex"), "Logo");
    EXPECT_FALSE(glow->GetFloat("_Missing").has_value());

    auto main =
        std::dynamic_pointer_cast<Template>(LoadAsset(*bundle, "Main", Template::kTypeName)->GetAsset());
    ASSERT_NE(main, nullptr);
    SceneObject* copy = main->Instantiate();
    SceneObject* second = main->Instantiate();
    EXPECT_NE(copy, second);
    EXPECT_EQ(copy->GetNode().Find("Title")->GetSceneObject().GetComponent<Label>()->text, "Hi");
}

TEST_F(BundleLoadTest, SelectsByNameAndTypeAndHandsOutOneObjectPerAsset) {
    const auto bundle = Load(WriteUiBundle());
    ASSERT_NE(bundle, nullptr);

    const auto wrongType = LoadAsset(*bundle, "Logo", RawData::kTypeName);
    EXPECT_EQ(wrongType->GetAsset(), nullptr);
    EXPECT_TRUE(wrongType->GetError().empty());
    EXPECT_EQ(LoadAsset(*bundle, "Absent", Texture::kTypeName)->GetAsset(), nullptr);

    const auto textures = LoadAsset(*bundle, "", Texture::kTypeName);
    ASSERT_EQ(textures->GetAllAssets().size(), 2u);
    EXPECT_EQ(textures->GetAllAssets()[0]->GetName(), "Logo");
    EXPECT_EQ(textures->GetAllAssets()[1]->GetName(), "IconsImage");

    // Any type, and the same object again for a second load.
    const auto any = LoadAsset(*bundle, "Logo", Asset::kTypeName);
    EXPECT_EQ(any->GetAsset(), textures->GetAllAssets()[0]);
    // Two loads in flight at once still end with one object.
    auto a = bundle->LoadAssetAsync("Readme", RawData::kTypeName);
    auto b = bundle->LoadAssetAsync("Readme", RawData::kTypeName);
    Pump(*a);
    Pump(*b);
    EXPECT_EQ(a->GetAsset(), b->GetAsset());
}

TEST_F(BundleLoadTest, RefusesFilesThatAreNoValidBundle) {
    struct Case {
        std::string file;
        std::vector<std::pair<std::string, std::string>> zip;  // empty: write `text` as the file instead
        std::string text;
        std::string fragment;
    };
    const std::string asset =
        R"({"name": "x", "assets": [{"name": "A", "type": "RawData", "entry": "a.txt"}]})";
    const std::vector<Case> cases = {
        {"notzip", {}, "plain text", "not a valid ZIP archive"},
        {"noindex", {{"a.txt", "x"}}, "", "has no bundle.json"},
        {"badjson", {{"bundle.json", "{"}}, "", "invalid JSON"},
        {"noname", {{"bundle.json", R"({"assets": []})"}}, "", "bundle name \"\": the name is empty"},
        {"wrongtype", {{"bundle.json", R"({"name": 5})"}}, "", "name: expected a string, found an integer"},
        {"misspelt", {{"bundle.json", R"({"name": "x", "asets": []})"}}, "", "unknown key \"asets\""},
        {"extrakey",
         {{"bundle.json",
           R"({"name": "x", "assets": [{"name": "A", "type": "RawData", "entry": "a", "size": 1}]})"},
          {"a", ""}},
         "",
         "assets[0]: unknown key \"size\""},
        {"dotdot",
         {{"bundle.json",
           R"({"name": "x", "assets": [{"name": "A", "type": "RawData", "entry": "../a.txt"}]})"}},
         "",
         "\"..\" part"},
        {"absolute", {{"bundle.json", R"({"name": "/abs", "assets": []})"}}, "", "absolute path"},
        {"emptypart", {{"bundle.json", R"({"name": "ui//x", "assets": []})"}}, "", "empty part"},
        {"missingentry", {{"bundle.json", asset}}, "", "entry \"a.txt\" of asset \"A\" is missing"},
        {"twice",
         {{"bundle.json", R"({"name": "x", "assets": [{"name": "A", "type": "RawData", "entry": "a"},
                                    {"name": "A", "type": "RawData", "entry": "b"}]})"},
          {"a", ""},
          {"b", ""}},
         "",
         "listed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir / c.file;
        if (c.zip.empty()) {
            std::ofstream(path) << c.text;
        } else {
            test::WriteRawZip(path, c.zip);
        }
        auto request = Bundle::LoadFromFileAsync(path.string());
        Pump(*request);
        EXPECT_EQ(request->GetBundle(), nullptr);
        EXPECT_NE(request->GetError().find(c.fragment), std::string::npos) << request->GetError();
    }
    auto missing = Bundle::LoadFromFileAsync((dir / "nothing-here").string());
    Pump(*missing);
    EXPECT_EQ(missing->GetBundle(), nullptr);
    EXPECT_NE(missing->GetError().find("does not exist"), std::string::npos) << missing->GetError();
}

TEST_F(BundleLoadTest, DecodeFailuresAreReportedWithTheSourceAndDoNotHideOtherAssets) {
    BundleWriter w("broken");
    w.AddAsset("Good", "RawData", "good.txt", Bytes("ok"));
    w.AddAsset("Bad", "RawData", "bad.png", Bytes("not png"));  // RawData takes anything
    w.AddAsset("Bad", "Texture", "bad2.png", Bytes("not png"));
    w.AddAsset("Doc", "Template", "doc.json", Bytes(R"({"name": "R", "components": [{"type": "Unknown"}]})"));
    w.AddAsset("Big", "Texture", "big.png", test::MakePng(1, 1));
    w.Write(dir / "broken");
    const auto bundle = Load(dir / "broken");
    ASSERT_NE(bundle, nullptr);

    const auto bad = LoadAsset(*bundle, "Bad", Texture::kTypeName);
    EXPECT_EQ(bad->GetAsset(), nullptr);
    EXPECT_NE(bad->GetError().find("broken/bad2.png"), std::string::npos) << bad->GetError();
    EXPECT_NE(bad->GetError().find("not a PNG"), std::string::npos) << bad->GetError();

    const auto doc = LoadAsset(*bundle, "Doc", Template::kTypeName);
    EXPECT_EQ(doc->GetAsset(), nullptr);
    EXPECT_NE(doc->GetError().find("broken/doc.json: /components/0/type"), std::string::npos)
        << doc->GetError();

    const auto all = LoadAsset(*bundle, "", Asset::kTypeName);
    EXPECT_EQ(all->GetAllAssets().size(), 3u);  // Good, Bad as raw data, Big
    EXPECT_FALSE(all->GetError().empty());
}

TEST_F(BundleLoadTest, DamagedEntryIsAnErrorNotData) {
    BundleWriter w("damaged");
    // ".png" entries are stored as they are, so the payload can be found and altered in the file.
    w.AddAsset("Payload", "RawData", "payload.png", Bytes("payload-bytes-to-damage"));
    w.Write(dir / "damaged");
    std::string file;
    {
        std::ifstream in(dir / "damaged", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = file.find("payload-bytes");
    ASSERT_NE(at, std::string::npos);
    file[at] = 'P';
    std::ofstream(dir / "damaged", std::ios::binary | std::ios::trunc) << file;

    const auto bundle = Load(dir / "damaged");
    ASSERT_NE(bundle, nullptr);
    const auto request = LoadAsset(*bundle, "Payload", RawData::kTypeName);
    EXPECT_EQ(request->GetAsset(), nullptr);
    EXPECT_NE(request->GetError().find("damaged"), std::string::npos) << request->GetError();
}

TEST_F(BundleLoadTest, UnloadWithObjectsDestroysThemAndWithoutKeepsThem) {
    const auto path = WriteUiBundle();
    auto bundle = Load(path);
    const auto logo = LoadAsset(*bundle, "Logo", Texture::kTypeName)->GetAsset();
    const Handle<Asset> handle(logo.get());
    bundle->Unload(false);
    EXPECT_TRUE(bundle->IsUnloaded());
    EXPECT_TRUE(Bundle::GetAllLoadedBundles().empty());
    EXPECT_TRUE(handle);
    EXPECT_EQ(std::static_pointer_cast<Texture>(logo)->GetWidth(), 4);
    const auto afterUnload = LoadAsset(*bundle, "Logo", Texture::kTypeName);
    EXPECT_EQ(afterUnload->GetAsset(), nullptr);
    EXPECT_NE(afterUnload->GetError().find("unloaded"), std::string::npos);

    bundle = Load(path);  // the name is free again
    ASSERT_NE(bundle, nullptr);
    const auto main =
        std::static_pointer_cast<Template>(LoadAsset(*bundle, "Main", Template::kTypeName)->GetAsset());
    const auto logo2 =
        std::static_pointer_cast<Texture>(LoadAsset(*bundle, "Logo", Texture::kTypeName)->GetAsset());
    const Handle<Asset> handle2(logo2.get());
    bundle->Unload(true);
    EXPECT_TRUE(logo2->IsDestroyed());
    EXPECT_FALSE(handle2);
    EXPECT_TRUE(logo2->GetPixels().empty());
    EXPECT_THROW(main->Instantiate(), std::logic_error);
    test::PumpFor(2);  // the end-of-frame pass leaves the shared objects alone
    EXPECT_EQ(logo2->GetName(), "Logo");
}

TEST_F(BundleLoadTest, OneBundleNamePerProcessAtATime) {
    const auto first = Load(WriteUiBundle("a"));
    ASSERT_NE(first, nullptr);
    auto second = Bundle::LoadFromFileAsync(WriteUiBundle("b").string());
    Pump(*second);
    EXPECT_EQ(second->GetBundle(), nullptr);
    EXPECT_NE(second->GetError().find("loaded already"), std::string::npos) << second->GetError();
}

TEST_F(BundleLoadTest, DroppingRequestsAndBundlesMidLoadIsSafe) {
    const auto path = WriteUiBundle();
    {
        auto request = Bundle::LoadFromFileAsync(path.string());
        (void)request;  // dropped before completion
    }
    test::PumpFor(30);
    // The dropped request's bundle loaded anyway and holds the name until its last owner lets go;
    // nobody owns it, so it is gone and the name is free.
    EXPECT_TRUE(Bundle::GetAllLoadedBundles().empty());

    auto bundle = Load(path);
    ASSERT_NE(bundle, nullptr);
    auto kept = bundle->LoadAssetAsync("", Asset::kTypeName);
    bundle->LoadAssetAsync("Logo", Texture::kTypeName);  // result dropped at once
    bundle->Unload(true);
    bundle.reset();  // the bundle goes while its loads are in flight
    Pump(*kept);
    EXPECT_TRUE(kept->GetAllAssets().empty());
    EXPECT_NE(kept->GetError().find("unloaded"), std::string::npos);
}

TEST_F(BundleLoadTest, DecoderTableIsExtensible) {
    struct Greeting : Asset {
        explicit Greeting(std::string name, std::string text)
            : Asset(std::move(name)), text(std::move(text)) {}
        std::string_view GetTypeName() const override { return "Greeting"; }
        std::string text;
    };
    AssetDecoders::Register("Greeting", [](const AssetSource& s) -> std::shared_ptr<Asset> {
        return std::make_shared<Greeting>(std::string(s.name),
                                          std::string(s.bytes.begin(), s.bytes.end()) + "!");
    });
    EXPECT_THROW(AssetDecoders::Register("Greeting", [](const AssetSource&) { return nullptr; }),
                 std::invalid_argument);
    BundleWriter w("greetings");
    w.AddAsset("Hello", "Greeting", "hello.txt", Bytes("hello"));
    w.AddAsset("Odd", "Unregistered", "odd.txt", Bytes("?"));
    w.Write(dir / "greetings");
    const auto bundle = Load(dir / "greetings");
    const auto hello = LoadAsset(*bundle, "Hello", "Greeting");
    ASSERT_NE(hello->GetAsset(), nullptr);
    EXPECT_EQ(static_cast<Greeting&>(*hello->GetAsset()).text, "hello!");
    const auto odd = LoadAsset(*bundle, "Odd", "Unregistered");
    EXPECT_EQ(odd->GetAsset(), nullptr);
    EXPECT_NE(odd->GetError().find("no decoder for asset type \"Unregistered\""), std::string::npos);
    EXPECT_TRUE(AssetDecoders::Unregister("Greeting"));
}

}  // namespace
}  // namespace engine
