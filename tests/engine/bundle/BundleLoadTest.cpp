/*
 * Writes bundle archives to a temporary folder, loads them through the asynchronous bundle API and
 * checks the assets and errors that come back. A request completes only while frames are pumped,
 * so the tests start a load, pump it and then read its result, and failures are reported as text
 * on the request. Loaded bundles are registered process-wide by their inner name, so a test that
 * reuses a name has to unload the earlier bundle or drop its last owner first. Entries are read
 * from the file on demand, which is why damage, replacement or false sizes show up when an asset
 * is loaded and not when the bundle is opened.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleBudgets.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/RawData.h"
#include "engine/bundle/SceneLoad.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/core/SceneObject.h"
#include "engine/core/WholeFile.h"
#include "engine/serialize/ComponentRegistry.h"
#include "tests/engine/bundle/BundleTestSupport.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine {
namespace {

using test::Bytes;
using test::MakePng;
using test::Pump;

// A minimal component that lets a test see that field values written in a template's JSON reach
// the instantiated object.
struct Label : Component {
    std::string text;
};

// Gives each test a temporary folder, a ready-made bundle and helpers that pump a request to
// completion. The helpers need the frame loop set up by the base fixture, so the base SetUp runs
// first and the base TearDown last.
class BundleLoadTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // SetUp runs before every test but the registration lasts for the whole process, so a
        // static initialiser performs it only once.
        static const bool once = [] {
            ComponentRegistry::Register<Label>(
                "Label", [](Label& l, const FieldReader& r) { l.text = r.GetString("text"); });
            return true;
        }();
        (void)once;
    }
    void TearDown() override {
        // A bundle left loaded would keep its name taken, and the next test that loads "ui/main"
        // would be refused.
        for (const auto& b : Bundle::GetAllLoadedBundles()) b->Unload(true);
        EngineTest::TearDown();
    }

    // "ui/main": every built-in kind, plus a scene.
    std::filesystem::path WriteUiBundle(const std::string& file = "ui_main") {
        BundleWriter w("ui/main");
        // The text starts with a three-byte UTF-8 byte order mark, which the raw data checks rely
        // on.
        w.AddAsset("Readme", "RawData", "Readme.txt", Bytes("\xEF\xBB\xBFhello"));
        w.AddAsset("Logo", "Texture", "Logo.png", test::MakePng(4, 2));
        // The atlas names its image by entry, "Icons.png", not by asset name. That entry is listed
        // below as the asset "IconsImage", so one image serves both.
        w.AddAsset("Icons", "SpriteAtlas", "Icons.atlas.json",
                   Bytes(R"({"texture": "Icons.png", "sprites": [{"name": "Coin", "rect": [1, 0, 2, 2]}]})"));
        w.AddAsset("IconsImage", "Texture", "Icons.png", test::MakePng(4, 4));
        // Unlike the atlas, the material refers to its texture by asset name, "Logo".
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

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
    // caller gets null and has to check for it before using the bundle.
    std::shared_ptr<Bundle> Load(const std::filesystem::path& path) {
        auto request = Bundle::LoadFromFileAsync(path.string());
        Pump(*request);
        EXPECT_TRUE(request->GetError().empty()) << request->GetError();
        return request->GetBundle();
    }

    // Returns the finished request, not the asset, so that callers can tell "nothing matched"
    // (null asset, empty error) from "failed" (null asset, error text).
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
    // The pause gives background work time to finish, yet no frame has run since the request was
    // made, so it must still be pending.
    EXPECT_FALSE(request->IsDone());
    Pump(*request);
    const auto bundle = request->GetBundle();
    ASSERT_NE(bundle, nullptr) << request->GetError();
    EXPECT_EQ(bundle->GetName(), "ui/main");
    EXPECT_TRUE(bundle->Contains("Logo"));
    // Asset names are case-sensitive.
    EXPECT_FALSE(bundle->Contains("logo"));
    // Names come back in the order they were added, and the scene "Lobby" is listed only among the
    // scene paths.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Readme", "Logo", "Icons", "IconsImage", "Glow", "Main"}));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Lobby"});

    auto raw =
        std::dynamic_pointer_cast<RawData>(LoadAsset(*bundle, "Readme", RawData::kTypeName)->GetAsset());
    ASSERT_NE(raw, nullptr);
    // GetText drops the byte order mark, while GetBytes keeps all 3 + 5 = 8 bytes of the entry.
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
    // Pixels are four bytes each, row by row, so the index is (y * width + x) * 4 + channel. For
    // (3, 1) in a texture 4 wide that is (4 + 3) * 4 = 28 for the first channel and 29 here.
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
    // An unset property gives an empty optional, which keeps it distinct from one that is set to
    // 0.
    EXPECT_FALSE(glow->GetFloat("_Missing").has_value());

    auto main =
        std::dynamic_pointer_cast<Template>(LoadAsset(*bundle, "Main", Template::kTypeName)->GetAsset());
    ASSERT_NE(main, nullptr);
    // The template is shared, but each Instantiate call builds a separate object tree.
    SceneObject* copy = main->Instantiate();
    SceneObject* second = main->Instantiate();
    EXPECT_NE(copy, second);
    EXPECT_EQ(copy->GetNode().Find("Title")->GetSceneObject().GetComponent<Label>()->text, "Hi");
}

TEST_F(BundleLoadTest, SelectsByNameAndTypeAndHandsOutOneObjectPerAsset) {
    const auto bundle = Load(WriteUiBundle());
    ASSERT_NE(bundle, nullptr);

    // "Logo" exists, but not as raw data. A name or type that matches nothing is an empty result,
    // not an error.
    const auto wrongType = LoadAsset(*bundle, "Logo", RawData::kTypeName);
    EXPECT_EQ(wrongType->GetAsset(), nullptr);
    EXPECT_TRUE(wrongType->GetError().empty());
    EXPECT_EQ(LoadAsset(*bundle, "Absent", Texture::kTypeName)->GetAsset(), nullptr);

    // An empty name selects every asset of the type, in the order added. The atlas "Icons" is left
    // out because its type differs.
    const auto textures = LoadAsset(*bundle, "", Texture::kTypeName);
    ASSERT_EQ(textures->GetAllAssets().size(), 2u);
    EXPECT_EQ(textures->GetAllAssets()[0]->GetName(), "Logo");
    EXPECT_EQ(textures->GetAllAssets()[1]->GetName(), "IconsImage");

    // Any type, and the same object again for a second load.
    const auto any = LoadAsset(*bundle, "Logo", Asset::kTypeName);
    // The smart pointers are compared, so this proves it is the same object and not an equal copy.
    EXPECT_EQ(any->GetAsset(), textures->GetAllAssets()[0]);
    // Two loads in flight at once still end with one object.
    auto a = bundle->LoadAssetAsync("Readme", RawData::kTypeName);
    auto b = bundle->LoadAssetAsync("Readme", RawData::kTypeName);
    Pump(*a);
    Pump(*b);
    EXPECT_EQ(a->GetAsset(), b->GetAsset());
}

// Each case produces one defective file and expects the request to finish with a null bundle and
// an error that contains the fragment. A failed load does not throw, not even for a file that is
// absent.
TEST_F(BundleLoadTest, RefusesFilesThatAreNoValidBundle) {
    struct Case {
        std::string file;
        std::vector<std::pair<std::string, std::string>> zip;  // empty: write `text` as the file instead
        std::string text;
        std::string fragment;
    };
    // A well-formed index whose entry "a.txt" is never put into the archive.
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
            // Writes the entries exactly as given, so an index can hold content that breaks the
            // bundle rules.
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

// The bundle opens although three of its entries are unusable as the type asked for or listed,
// because entries are decoded only when requested. Each failure stays with its own asset.
TEST_F(BundleLoadTest, DecodeFailuresAreReportedWithTheSourceAndDoNotHideOtherAssets) {
    BundleWriter w("broken");
    w.AddAsset("Good", "RawData", "good.txt", Bytes("ok"));
    w.AddAsset("Bad", "RawData", "bad.png", Bytes("not png"));  // RawData takes anything
    // The same name may appear twice when the types differ; the type in the request decides which
    // one is read.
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
    // The error gives the bundle, the entry and then the path inside the JSON document to the
    // unknown component type.
    EXPECT_NE(doc->GetError().find("broken/doc.json: /components/0/type"), std::string::npos)
        << doc->GetError();

    const auto all = LoadAsset(*bundle, "", Asset::kTypeName);
    EXPECT_EQ(all->GetAllAssets().size(), 3u);  // Good, Bad as raw data, Big
    // A request for several assets can succeed in part: three of the five decode and are returned,
    // and the error still reports the others. Callers must therefore check the error even when
    // assets are present.
    EXPECT_FALSE(all->GetError().empty());
}

TEST_F(BundleLoadTest, LoadsAskedForInOneFrameEachGetTheirOwnAssetsAndErrors) {
    BundleWriter w("mixed");
    w.AddAsset("Good", "RawData", "good.txt", Bytes("ok"));
    w.AddAsset("Bad", "Texture", "bad.png", Bytes("not png"));
    w.AddAsset("Logo", "Texture", "logo.png", test::MakePng(2, 2));
    w.Write(dir / "mixed");
    const auto bundle = Load(dir / "mixed");
    ASSERT_NE(bundle, nullptr);

    // Asked for before any of them is read, so they are read together.
    auto good = bundle->LoadAssetAsync("Good", RawData::kTypeName);
    // Loads that are read together must not share a result. This failure may appear in its own
    // request and in the one for all textures, but not in the two requests for "Good".
    auto bad = bundle->LoadAssetAsync("Bad", Texture::kTypeName);
    auto textures = bundle->LoadAssetAsync("", Texture::kTypeName);
    auto goodAgain = bundle->LoadAssetAsync("Good", Asset::kTypeName);
    // The requests overlap in what they select, so each is pumped in turn until it has completed.
    for (const auto* r : {&good, &bad, &textures, &goodAgain}) Pump(**r);

    ASSERT_NE(good->GetAsset(), nullptr);
    EXPECT_TRUE(good->GetError().empty()) << good->GetError();
    EXPECT_EQ(goodAgain->GetAsset(), good->GetAsset());
    EXPECT_EQ(bad->GetAsset(), nullptr);
    EXPECT_NE(bad->GetError().find("mixed/bad.png"), std::string::npos) << bad->GetError();
    // Of the two textures only "Logo" decodes, so the request returns it and also carries the
    // error for "bad.png".
    ASSERT_EQ(textures->GetAllAssets().size(), 1u);
    EXPECT_EQ(textures->GetAllAssets()[0]->GetName(), "Logo");
    EXPECT_NE(textures->GetError().find("mixed/bad.png"), std::string::npos) << textures->GetError();
}

// A loaded bundle reads its entries from its file when they are asked for: a file that is no longer
// the one loaded must give an error saying so, never other content or a crash, and what was already
// read stays usable.
TEST_F(BundleLoadTest, AFileChangedOrRemovedWhileItsBundleIsLoadedIsAClearErrorForLaterReads) {
    // One way of altering a bundle's file behind a loaded bundle, with the text that every later
    // read must report.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
        const char* fragment;
    };
    const std::vector<Case> cases{
        {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, "is gone"},
        {"replaced by another bundle of that name",
         [](const std::filesystem::path& p) {
             // The replacement is a valid bundle with the same name and an asset of the same name
             // but 8x8 pixels, so neither name nor validity gives the change away. Reading on
             // would silently hand out foreign content.
             BundleWriter other("ui/main");
             other.AddAsset("Logo", "Texture", "Logo.png", test::MakePng(8, 8));
             other.Write(p);
         },
         "was replaced or changed"},
        {"cut short in place", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 100); },
         "was replaced or changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The distance from the first element is the case's index, giving "changing_0",
        // "changing_1" and so on, so no case meets a file altered by an earlier one.
        const auto path = WriteUiBundle(std::string("changing_") + std::to_string(&c - cases.data()));
        const auto bundle = Load(path);
        ASSERT_NE(bundle, nullptr);
        // Held until the end of the round so that the asset read before the change can be compared
        // with what is handed out after it.
        const auto readme = LoadAsset(*bundle, "Readme", RawData::kTypeName)->GetAsset();
        ASSERT_NE(readme, nullptr);

        c.change(path);

        // Four ways of reading must notice the change, each with its own way of reporting it: the
        // asynchronous load through its request, LoadAssetNow through the string passed in,
        // LoadAsset by throwing, and the scene load through its request. Each asks for an entry
        // that has not been read before.
        const auto logo = LoadAsset(*bundle, "Logo", Texture::kTypeName);
        EXPECT_EQ(logo->GetAsset(), nullptr);
        EXPECT_NE(logo->GetError().find(c.fragment), std::string::npos) << logo->GetError();
        EXPECT_NE(logo->GetError().find(path.string()), std::string::npos) << logo->GetError();
        std::string error;
        EXPECT_EQ(bundle->LoadAssetNow("Glow", Material::kTypeName, error), nullptr);
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_THROW(bundle->LoadAsset("Main", Template::kTypeName), std::runtime_error);
        const auto scene = SceneLoad::LoadSceneAsync("Lobby", true);
        Pump(*scene);
        EXPECT_NE(scene->GetError().find(c.fragment), std::string::npos) << scene->GetError();
        // What was read before the change is still handed out.
        EXPECT_EQ(LoadAsset(*bundle, "Readme", RawData::kTypeName)->GetAsset(), readme);
        // The next round loads a bundle that is also named "ui/main", so the name has to be
        // released here.
        bundle->Unload(true);
    }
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
    // Swapping 'p' for 'P' keeps the length and every ZIP offset valid. Only the entry's checksum
    // no longer fits, so the bundle still opens and the error comes with the read of the entry.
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
    // The handle refers to the asset without owning it and turns false once the asset is
    // destroyed, even while a shared pointer still keeps its memory alive.
    const Handle<Asset> handle(logo.get());
    // Unload(false) ends the bundle but leaves the assets already handed out usable. Only new
    // loads fail, and they do so with an error on the request.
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
    // Unload(true) also destroys the loaded assets. The shared pointers remain valid to
    // dereference, but the pixels are released and instantiating the template throws
    // std::logic_error.
    bundle->Unload(true);
    EXPECT_TRUE(logo2->IsDestroyed());
    EXPECT_FALSE(handle2);
    EXPECT_TRUE(logo2->GetPixels().empty());
    EXPECT_THROW(main->Instantiate(), std::logic_error);
    test::PumpFor(2);  // the end-of-frame pass leaves the shared objects alone
    EXPECT_EQ(logo2->GetName(), "Logo");
}

TEST_F(BundleLoadTest, OneBundleNamePerProcessAtATime) {
    // The two files are called "a" and "b" but both contain the bundle "ui/main", so the clash is
    // on the inner name. The first bundle must stay owned here, since dropping it would free the
    // name.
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
    // Enough frames for the abandoned load to run to its end with no request left to receive it.
    test::PumpFor(30);
    // The dropped request's bundle loaded anyway and holds the name until its last owner lets go;
    // nobody owns it, so it is gone and the name is free.
    EXPECT_TRUE(Bundle::GetAllLoadedBundles().empty());

    auto bundle = Load(path);
    ASSERT_NE(bundle, nullptr);
    // Must outlive the bundle: the request is still pumped after the bundle is gone and has to
    // complete with an error instead of hanging.
    auto kept = bundle->LoadAssetAsync("", Asset::kTypeName);
    bundle->LoadAssetAsync("Logo", Texture::kTypeName);  // result dropped at once
    bundle->Unload(true);
    // Unload only marks the end of use; this drops the test's own reference as well, so the
    // pending loads cannot count on it to keep the bundle alive.
    bundle.reset();  // the bundle goes while its loads are in flight
    Pump(*kept);
    EXPECT_TRUE(kept->GetAllAssets().empty());
    EXPECT_NE(kept->GetError().find("unloaded"), std::string::npos);
}

TEST_F(BundleLoadTest, DecoderTableIsExtensible) {
    // An asset type the engine does not know, local to this test. GetTypeName returns the same
    // string that the decoder is registered under and that the bundle's index uses.
    struct Greeting : Asset {
        explicit Greeting(std::string name, std::string text)
            : Asset(std::move(name)), text(std::move(text)) {}
        std::string_view GetTypeName() const override { return "Greeting"; }
        std::string text;
    };
    // The added "!" shows that the text passed through this decoder and was not merely copied from
    // the entry.
    AssetDecoders::Register("Greeting", [](const AssetSource& s) -> std::shared_ptr<Asset> {
        return std::make_shared<Greeting>(std::string(s.name),
                                          std::string(s.bytes.begin(), s.bytes.end()) + "!");
    });
    // A type that is already registered is refused, not replaced, so the first decoder stays in
    // force for the load below.
    EXPECT_THROW(AssetDecoders::Register("Greeting", [](const AssetSource&) { return nullptr; }),
                 std::invalid_argument);
    BundleWriter w("greetings");
    w.AddAsset("Hello", "Greeting", "hello.txt", Bytes("hello"));
    // An unknown type is no obstacle to writing or opening the bundle; it becomes an error only
    // when this asset is loaded.
    w.AddAsset("Odd", "Unregistered", "odd.txt", Bytes("?"));
    w.Write(dir / "greetings");
    const auto bundle = Load(dir / "greetings");
    const auto hello = LoadAsset(*bundle, "Hello", "Greeting");
    ASSERT_NE(hello->GetAsset(), nullptr);
    EXPECT_EQ(static_cast<Greeting&>(*hello->GetAsset()).text, "hello!");
    const auto odd = LoadAsset(*bundle, "Odd", "Unregistered");
    EXPECT_EQ(odd->GetAsset(), nullptr);
    EXPECT_NE(odd->GetError().find("no decoder for asset type \"Unregistered\""), std::string::npos);
    // The table outlives the test, so the entry is removed to keep the type name free for a later
    // registration.
    EXPECT_TRUE(AssetDecoders::Unregister("Greeting"));
}

// Rewrites the uncompressed size of `entry` in both ZIP headers (local and central), as a crafted
// bundle would declare it; libzip checks that the two agree.
void DeclareSize(std::string& zip, const std::string& entry, std::uint32_t size) {
    // Reads a little-endian 16-bit value. The cast to unsigned char keeps bytes of 0x80 and above
    // from being sign-extended into the upper bits.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            zip[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    int patched = 0;
    // The bound keeps the 46 fixed bytes of a central directory header inside the string, which
    // also covers the shorter local header of 30 bytes.
    for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
        // In a local header the uncompressed size is at offset 22, the name length at 26 and the
        // name at 30. Comparing the length as well stops a longer name that merely begins with
        // this one from matching.
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, entry.size(), entry) == 0 &&
            u16(at + 26) == entry.size()) {
            put32(at + 22, size);
            ++patched;
        } else if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, entry.size(), entry) == 0 &&
                   u16(at + 28) == entry.size()) {
            // The central directory header has a different layout: the size is at 24, the name
            // length at 28 and the name at 46.
            put32(at + 24, size);
            ++patched;
        }
    }
    // One local and one central header are expected. Any other count means the entry was not found
    // or that payload bytes were mistaken for a header.
    ASSERT_EQ(patched, 2) << entry;
}

// The value is a high-water mark that does not fall when memory is freed, so the difference
// between two calls shows how far the peak rose in between. Linux reports it in KiB.
long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(BundleLoadTest, BombsAreRefusedFromWhatTheyDeclareBeforeMemoryIsTaken) {
    // A PNG whose header claims `w` x `h` over a tiny body.
    const auto pngClaiming = [](std::uint32_t w, std::uint32_t h) {
        // Only the big-endian width at byte 16 and height at byte 20 are changed; the image data
        // still belongs to a 2x2 picture.
        std::vector<std::uint8_t> png = MakePng(2, 2);
        for (int i = 0; i < 4; ++i) {
            png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        return png;
    };
    struct Bomb {
        const char* attack;
        std::string entry;  // ".png" entries are stored, others deflated
        std::vector<std::uint8_t> bytes;
        // Empty when the archive's own sizes are left alone and the false claim sits inside the
        // entry, as with the images.
        std::optional<std::uint32_t> declaredSize;  // rewritten in the archive
        const char* type;
        const char* refusal;
    };
    const std::vector<std::uint8_t> text(225, 'a');
    // The cases fall to different checks. 8193 x 8192 is 67117056 pixels, just 8192 over the
    // budget, although both sides are within 16384. 1 GiB exceeds the entry budget of 256 MiB,
    // whereas 200 MiB is below it and must be caught because an entry this small cannot expand
    // that far. Declaring 8000 bytes for 4000 is a believable ratio, so that case is reported as
    // damage.
    const Bomb bombs[] = {
        {"image of 16384 x 16384 pixels",
         "huge.png",
         pngClaiming(16384, 16384),
         {},
         "Texture",
         "16384x16384 is 268435456 pixels, over the budget of 67108864 pixels"},
        {"image just over the pixel budget",
         "wide.png",
         pngClaiming(8193, 8192),
         {},
         "Texture",
         "over the budget of 67108864 pixels"},
        {"225-byte entry declaring 1 GiB", "a.bin", text, 1u << 30, "RawData",
         "entry \"a.bin\" declares 1073741824 bytes, over the budget of 268435456 bytes"},
        {"225-byte entry declaring 200 MiB", "b.bin", text, 200u << 20, "RawData",
         "entry \"b.bin\" lies about its size"},
        {"stored entry declaring more than it stores", "c.png", text, 4096, "RawData",
         "entry \"c.png\" lies about its size"},
        {"deflated entry declaring twice what it holds", "d.bin", std::vector<std::uint8_t>(4000, 'x'), 8000,
         "RawData", "entry \"d.bin\" is damaged"},
    };
    // Taken before any archive is loaded. The allowed growth of 64 MiB is well below what the
    // claims would cost: at four bytes a pixel, 16384 x 16384 alone needs 1 GiB.
    const long before = PeakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.attack);
        BundleWriter w("bomb");
        w.AddAsset("Bomb", bomb.type, bomb.entry, bomb.bytes);
        w.AddAsset("Good", "RawData", "good.txt", Bytes("still here"));
        w.Write(dir / "bomb");
        if (bomb.declaredSize) {
            // The writer records true sizes, so the finished archive is read back, patched and
            // written again in full.
            std::string zip = engine::ReadWholeFile(dir / "bomb");
            DeclareSize(zip, bomb.entry, *bomb.declaredSize);
            std::ofstream(dir / "bomb", std::ios::binary | std::ios::trunc) << zip;
        }
        const auto bundle = Load(dir / "bomb");
        ASSERT_NE(bundle, nullptr);
        const auto request = LoadAsset(*bundle, "Bomb", bomb.type);
        EXPECT_EQ(request->GetAsset(), nullptr);
        EXPECT_NE(request->GetError().find(bomb.refusal), std::string::npos) << request->GetError();
        // The rest of the bundle is still readable.
        const auto good =
            std::dynamic_pointer_cast<RawData>(LoadAsset(*bundle, "Good", "RawData")->GetAsset());
        ASSERT_NE(good, nullptr);
        EXPECT_EQ(good->GetText(), "still here");
        // Every round uses the bundle name "bomb", which must be free before the next load.
        bundle->Unload(true);
    }
    // Generous bounds: none of the declared sizes was ever allocated.
    EXPECT_LT(PeakResidentKiB() - before, 64 * 1024) << "KiB of peak resident memory taken";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(BundleLoadTest, ThePixelBudgetIsASetting) {
    BundleWriter w("budget");
    w.AddAsset("Big", "Texture", "big.png", MakePng(100, 100));
    w.AddAsset("Small", "Texture", "small.png", MakePng(64, 64));
    w.Write(dir / "budget");
    // The budget becomes 4096 pixels. The 100x100 image has 10000 and is refused, while 64x64 has
    // exactly 4096 and passes, so the limit is inclusive.
    BundleBudgets::SetImagePixels(64 * 64);
    const auto bundle = Load(dir / "budget");
    const auto big = LoadAsset(*bundle, "Big", "Texture");
    const auto small = LoadAsset(*bundle, "Small", "Texture");
    // The setting is shared by the whole process, so it is restored before the checks; a failing
    // ASSERT leaves the test early and would otherwise carry the small budget into later tests.
    BundleBudgets::SetImagePixels(BundleBudgets::kDefaultImagePixels);
    EXPECT_EQ(big->GetAsset(), nullptr);
    EXPECT_NE(big->GetError().find("100x100 is 10000 pixels, over the budget of 4096 pixels"),
              std::string::npos)
        << big->GetError();
    const auto texture = std::dynamic_pointer_cast<Texture>(small->GetAsset());
    ASSERT_NE(texture, nullptr);
    // Four bytes per pixel make 16384 bytes, showing that an image exactly at the budget is
    // decoded in full.
    EXPECT_EQ(texture->GetPixels().size(), 64u * 64u * 4u);
    EXPECT_EQ(texture->GetPixels()[(2 * 64 + 3) * 4 + 0], 3);  // pixel (3, 2) is (3, 2, 7, 255)
    EXPECT_EQ(texture->GetPixels()[(2 * 64 + 3) * 4 + 1], 2);
}

}  // namespace
}  // namespace engine
