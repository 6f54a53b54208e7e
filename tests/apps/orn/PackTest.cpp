/*
 * Runs Pack on small content trees and checks what it writes or refuses. Tests put files below
 * root/content, adjust the options from Options() and call Pack; results are then read back
 * through the engine's bundle loader, the resource manifest parser and the signature check.
 * Failure tests look for message fragments and mostly confirm that no output appeared. Loading is
 * asynchronous, so Load and LoadAsset step the frame loop through Pump until the request is done.
 * The last test runs the orn executable through the system shell instead of calling Pack.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/orn/Pack.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/RawData.h"
#include "engine/bundle/SceneLoad.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"
#include "shell/update/ABResInfo.h"
#include "shell/update/VersionInfo.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/ManifestSignature.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/files/TempFolder.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

// 2x1 RGBA PNG (a red and a blue pixel), written out by hand with zlib.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                              0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
                              0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
                              0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
                              0x42, 0xff, 0x01, 0x0f, 0xf9, 0x03, 0xfd, 0x98, 0x79, 0xd7, 0x00, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Reads in binary mode so that packed files can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a temporary root with the content folder as input and the streaming and server
// folders as outputs. Pack creates the outputs itself, which is why their absence can prove that
// nothing was written.
class PackTest : public engine::test::EngineTest {
protected:
    void TearDown() override {
        // Bundles a test loaded are unloaded before the base teardown, so they do not stay
        // registered for the next test, which may load a bundle of the same name, such as Android.
        for (const auto& b : engine::Bundle::GetAllLoadedBundles()) b->Unload(true);
        EngineTest::TearDown();
    }

    // The path is relative to the content folder and missing parent folders are created. The byte
    // count comes from the view, so NUL bytes inside binary samples are written too.
    void Write(const std::string& relative, std::string_view bytes) {
        const fs::path p = root / "content" / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Writes three bundles in a chain: scene/forest depends on ui/login, which depends on
    // ui/common. The chain lets a test tell direct from transitive dependencies, and the dot file
    // must not show up among the assets of ui/common.
    void WriteGoodContent() {
        Write("UI/Common/pack.json", "{}");
        Write("UI/Common/Logo.png", std::string_view(reinterpret_cast<const char*>(kPng), sizeof kPng));
        Write("UI/Common/Strings.txt", "title=Demo\n");
        Write("UI/Common/.hidden", "never packed");
        Write("UI/Login/pack.json", R"({"dependencies": ["ui/common"]})");
        Write(
            "UI/Login/Login.template.json",
            R"({"name": "Login", "children": [{"name": "Title", "components": [{"type": "Text", "fields": {"text": "Welcome"}}]}]})");
        Write("Scene/Forest/pack.json", R"({"dependencies": ["ui/login"]})");
        Write("Scene/Forest/Forest.scene.json", R"({"objects": [{"name": "Sun"}, {"name": "Ground"}]})");
    }

    // Steps frames of 1/60 s until the operation is done, for at most ten seconds of real time.
    // The short sleep leaves other threads time to run. A failed ASSERT leaves just this function,
    // so callers go on and must cope with an unfinished request.
    template <class Op>
    static void Pump(const Op& op) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!op->IsDone() && std::chrono::steady_clock::now() < deadline) {
            engine::FrameLoop::Step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(op->IsDone());
    }

    // An error is recorded without ending the test, and the returned pointer may then be null;
    // callers assert on it where they go on to use it.
    std::shared_ptr<engine::Bundle> Load(const fs::path& file) {
        auto request = engine::Bundle::LoadFromFileAsync(file.string());
        Pump(request);
        EXPECT_EQ(request->GetError(), "");
        return request->GetBundle();
    }

    // The type is given by name and the result is the base Asset, so callers cast it down and a
    // null after the cast means a missing asset or another type.
    std::shared_ptr<engine::Asset> LoadAsset(engine::Bundle& b, const std::string& name,
                                             std::string_view type) {
        auto request = b.LoadAssetAsync(name, type);
        Pump(request);
        EXPECT_EQ(request->GetError(), "");
        return request->GetAsset();
    }

    // The baseline has both outputs, resource version 7 and a signing key. Tests change their own
    // copy. The platform is left at its default, which the tests expect to be Android.
    PackOptions Options() const {
        PackOptions o;
        o.content = root / "content";
        o.streamingAssets = root / "streaming";
        o.server = root / "server";
        o.resVersion = 7;
        o.versionData = "1.0.3";
        o.manifestKey = fs::path(ORN_SOURCE_DIR) / "samples/demo/keys/dev-signing-key.pem";
        return o;
    }

    engine::test::TempFolder folder{"pack"};
    // Must stay below folder: members are initialised in declaration order and this one reads the
    // folder's path.
    fs::path root = folder.Path();
};

TEST_F(PackTest, PackedContentReadsBackThroughTheBundleLoader) {
    WriteGoodContent();
    const PackResult result = Pack(Options());
    ASSERT_TRUE(result.Ok()) << result.errors.front();
    // Content bundles are listed in name order, followed by the manifest bundle, which is named
    // after the platform.
    EXPECT_EQ(result.bundles, (std::vector<std::string>{"scene/forest", "ui/common", "ui/login", "Android"}));

    // The package's copy goes below the platform's folder, where the shell reads it.
    const fs::path out = root / "streaming" / "Android";
    const auto common = Load(out / "ui/common");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->GetName(), "ui/common");
    // Asset names are the file names without extension, and .hidden is absent.
    EXPECT_EQ(common->GetAllAssetNames(), (std::vector<std::string>{"Logo", "Strings"}));
    const auto logo = std::dynamic_pointer_cast<engine::Texture>(LoadAsset(*common, "Logo", "Texture"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetWidth(), 2);
    EXPECT_EQ(logo->GetHeight(), 1);
    const auto strings = std::dynamic_pointer_cast<engine::RawData>(LoadAsset(*common, "Strings", "RawData"));
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->GetText(), "title=Demo\n");

    const auto login = Load(out / "ui/login");
    const auto tpl = std::dynamic_pointer_cast<engine::Template>(LoadAsset(*login, "Login", "Template"));
    ASSERT_NE(tpl, nullptr);
    // The text is checked on an instantiated copy, which shows that the component and its field
    // survive packing, loading and instantiation, not just that the asset exists.
    engine::SceneObject* copy = tpl->Instantiate();
    auto* text = copy->GetNode().Find("Title")->GetSceneObject().GetComponent<engine::ui::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Welcome");

    const auto forest = Load(out / "scene/forest");
    EXPECT_EQ(forest->GetAllScenePaths(), std::vector<std::string>{"Forest"});
    // The scene is requested by its name alone, so the bundle that holds it has to be loaded
    // first.
    auto scene = engine::SceneLoad::LoadSceneAsync("Forest", false);
    Pump(scene);
    ASSERT_NE(scene->GetScene(), nullptr) << scene->GetError();
    EXPECT_EQ(scene->GetScene()->GetRootObjects().size(), 2u);

    const auto android = Load(out / "Android");
    const auto manifest = std::dynamic_pointer_cast<engine::BundleManifest>(
        LoadAsset(*android, "AssetBundleManifest", "BundleManifest"));
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"scene/forest", "ui/common", "ui/login"}));
    EXPECT_EQ(manifest->GetDirectDependencies("scene/forest"), std::vector<std::string>{"ui/login"});
    // The direct dependency comes first, then the one reached through it: forest to login, login
    // to common.
    EXPECT_EQ(manifest->GetAllDependencies("scene/forest"),
              (std::vector<std::string>{"ui/login", "ui/common"}));

    // Both manifests list every file with its true digest and size; the forms differ.
    for (const auto& [folder, streaming] :
         {std::pair{"streaming/Android", true}, std::pair{"server", false}}) {
        SCOPED_TRACE(folder);
        const std::string text = ReadText(root / folder / "ABFiles.txt");
        const Orn::ABResInfo info(text, streaming);
        EXPECT_EQ(info.Version, 7);
        EXPECT_EQ(info.VersionData, "1.0.3");
        // Three content bundles plus the Android manifest bundle make four entries.
        ASSERT_EQ(info.dicFileInfo.size(), 4u);
        for (const std::string name : {"Android", "scene/forest", "ui/common", "ui/login"}) {
            const Orn::ABResFile* entry = info.dicFileInfo.Find(name);
            ASSERT_NE(entry, nullptr) << name;
            // MD5File fills this in through its reference parameter, so the digest check has to
            // run before the size check.
            std::int64_t size = 0;
            EXPECT_EQ(entry->MD5, Orn::MD5Utils::MD5File(root / folder / name, size));
            EXPECT_EQ(entry->Size, static_cast<std::uint64_t>(size));
        }
        // Cuts out the second line, the first entry after the header. For "h\nabc|1|2\n" the line
        // breaks are at 1 and 9, so it takes 9 - 1 - 1 = 7 characters from position 2: "abc|1|2".
        // Four separators mean five fields in the package's form; two mean three fields in the
        // server's.
        const std::string firstEntry =
            text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1);
        EXPECT_EQ(std::count(firstEntry.begin(), firstEntry.end(), '|'), streaming ? 4 : 2) << firstEntry;
        if (streaming) {
            EXPECT_TRUE(info.dicFileInfo.Find("ui/common")->isStreaming);
        }
    }
    // The two outputs hold the same bytes, and packing again changes nothing.
    EXPECT_EQ(ReadText(root / "streaming/Android/ui/login"), ReadText(root / "server/ui/login"));
    // The second pack uses the same version and content, which is accepted, and the manifest must
    // come out identical, so it can hold nothing that changes from run to run.
    const std::string before = ReadText(root / "server/ABFiles.txt");
    ASSERT_TRUE(Pack(Options()).Ok());
    EXPECT_EQ(ReadText(root / "server/ABFiles.txt"), before);
}

// One content tree carries many independent mistakes, and a single Pack call must report them all
// instead of stopping at the first. New mistakes can be added as long as they do not hide the
// others.
TEST_F(PackTest, ReportsEveryProblemAndWritesNothing) {
    // The folder UI/Bad becomes the bundle ui/bad, so the second dependency names the bundle
    // itself.
    Write("UI/Bad/pack.json", R"({"dependencies": ["ui/missing", "ui/bad"],
                                  "assets": [{"file": "../escape.txt"}, {"file": "/etc/passwd"}, {"file": "a.bin", "type": "Nope"}]})");
    Write("UI/Bad/a.bin", "x");
    Write("UI/Docs/pack.json", "{}");
    Write("UI/Docs/Broken.template.json", R"({"name": "R", "components": [{"type": "Unregistered"}]})");
    Write("UI/Docs/Typo.template.json",
          R"({"name": "R", "components": [{"type": "Text", "fields": {"txt": "x"}}]})");
    // The first point is valid and the second has a string among its numbers, so the error path
    // must end in index 1.
    Write("UI/Docs/Spawn.template.json", R"({"name": "R", "components": [{"type": "StartPointComponent",
                                                "fields": {"StartPoints": [[0, 0, 0], [1, "up", 0]]}}]})");
    Write("UI/Docs/Fake.png", "not a png");
    // Stone exists but the Refs bundle does not declare a dependency on its bundle, whereas Lost
    // and Nope exist nowhere. The two situations need different messages.
    Write("Materials/Stone/pack.json", "{}");
    Write("Materials/Stone/Stone.material.json", R"({"shader": "Standard"})");
    Write("Level/Refs/pack.json", "{}");
    Write("Level/Refs/Refs.scene.json",
          R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [
        {"type": "Renderer", "fields": {"shape": "Mesh", "mesh": "Nope", "materials": ["Stone", "Lost"]}}]}]}]})");
    Write("Level/Empty/pack.json", "{}");
    // The scene has a navigation surface but no ground for it: the expected "nothing to bake"
    // shows that neither a trigger collider nor a collider with a Rigidbody counts.
    Write("Level/Empty/Empty.scene.json",
          R"({"objects": [{"name": "Nav", "components": [{"type": "NavMeshSurface"}]},
        {"name": "Zone", "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}}]},
        {"name": "Crate", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]}]})");
    Write("Meshes/Broken/pack.json", "{}");
    // The explicit length is needed because the text contains NUL bytes, at which a plain C string
    // would end. The glTF header claims 0xffff = 65535 bytes while the file has 12.
    Write("Meshes/Broken/Broken.glb", std::string("glTF\x02\0\0\0\xff\xff\0\0", 12));
    Write("Audio/Liar/pack.json", "{}");
    // The same trick for audio: the RIFF size field says 65535, but the file ends after its 12
    // header bytes.
    Write("Audio/Liar/Liar.wav", std::string("RIFF\xff\xff\0\0WAVE", 12));
    Write("AI/Bad/pack.json", "{}");
    Write("AI/Bad/Bad.bt.json", R"({"nodeValue": {"childNodeList": [{"NodeType": "Dance"}]}})");
    Write("UI/Docs/NotScene.scene.json", R"({"name": "R"})");
    Write("ui/docs2/pack.json", "{}");
    Write("UI/Docs2/pack.json", "{}");  // same lower-case name on a case-sensitive file system
    // Two valid folders that depend on each other; neither is wrong alone, so the cycle shows up
    // just when the whole dependency graph is looked at.
    Write("Loop/A/pack.json", R"({"dependencies": ["loop/b"]})");
    Write("Loop/B/pack.json", R"({"dependencies": ["loop/a"]})");

    const PackResult result = Pack(Options());
    ASSERT_FALSE(result.Ok());
    // The errors are joined into one text because the test does not fix their order; it asks that
    // each fragment occurs somewhere.
    const std::string all = [&] {
        std::string s;
        for (const auto& e : result.errors) s += e + "\n";
        return s;
    }();
    const char* expected[] = {
        "UI/Bad/pack.json: dependency \"ui/missing\" is not a bundle of the content",
        "UI/Bad/pack.json: the bundle depends on itself",
        "file \"../escape.txt\": the name has a \"..\" part",
        "file \"/etc/passwd\": the name is an absolute path",
        "UI/Bad/a.bin: unknown asset type \"Nope\"",
        "UI/Docs/Broken.template.json: /components/0/type",
        "unknown component type \"Unregistered\"",
        "UI/Docs/Typo.template.json: /components/0/fields/txt",
        "UI/Docs/Spawn.template.json: /components/0/fields/StartPoints/1",
        "Level/Refs/Refs.scene.json: /objects/0/children/0/components/0/fields/mesh: mesh \"Nope\" is not in "
        "the "
        "content (expected Mesh \"Nope\" in bundle \"meshes/nope\")",
        "Level/Refs/Refs.scene.json: /objects/0/children/0/components/0/fields/materials/0: material "
        "\"Stone\" is "
        "in bundle \"materials/stone\", which bundle \"level/refs\" does not depend on",
        "fields/materials/1: material \"Lost\" is not in the content",
        "Meshes/Broken/Broken.glb: glTF:",
        "Level/Empty/Empty.scene.json: /objects/0/components/0: navigation mesh surface: nothing to bake",
        "Audio/Liar/Liar.wav: audio: the RIFF header claims",
        "AI/Bad/Bad.bt.json: /nodeValue/childNodeList/0/NodeType: unknown node type \"Dance\"",
        "field \"StartPoints\" element 1: expected an array of numbers, found a string",
        "UI/Docs/Fake.png",
        "not a PNG file",
        "UI/Docs/NotScene.scene.json: a scene file must be a scene document",
        "bundle name \"ui/docs2\" is also the name of",
        "closes a cycle",
    };
    for (const char* fragment : expected)
        EXPECT_NE(all.find(fragment), std::string::npos) << fragment << "\nin:\n" << all;
    // Pack must find the problems before it creates any output, so not even the folders may exist.
    EXPECT_FALSE(fs::exists(root / "streaming"));
    EXPECT_FALSE(fs::exists(root / "server"));
}

// Manifest entries are lines with fields separated by "|", so a name holding that character or a
// line break would break the entry apart.
TEST_F(PackTest, RefusesNamesTheManifestCannotCarryWithTheOtherNameErrors) {
    const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
    struct Case {
        std::string file;      // below the content folder; every case is a bundle of its own
        std::string fragment;  // of the error
    };
    // The literal with the umlaut is split after \x9C because a hex escape takes all hex digits
    // that follow; joined to "ber", it would swallow the b and the e.
    const std::vector<Case> cases = {
        {"UI/Pi|pe/pack.json", "bundle name \"ui/pi|pe\": the name contains \"|\""},
        {"UI/Line\nBreak/pack.json", "the name contains a line break"},
        {"UI/Carriage\rReturn/pack.json", "the name contains a line break"},
        {"UI/\xC3\x9C"
         "ber/pack.json",
         "the name has characters outside ASCII"},
        {"UI/Files/a|b.txt", "UI/Files/a|b.txt: file name: the name contains \"|\""},
        {"UI/Files/two\nlines.txt", "file name: the name contains a line break"},
    };
    // Makes UI/Files a bundle, so the two oddly named text files and Huge.png are checked as its
    // members.
    Write("UI/Files/pack.json", "{}");
    for (const Case& c : cases) Write(c.file, c.file.ends_with("pack.json") ? "{}" : "x");
    // A 20000x20000 PNG header: refused for its size, not as an unreadable header.
    std::string huge = png;
    // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, highest byte first.
    // 0x00004E20 is 4 * 4096 + 14 * 256 + 2 * 16 = 20000, above the limit of 16384.
    for (int at : {16, 20}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = static_cast<char>(0x4E);
        huge[at + 3] = static_cast<char>(0x20);
    }
    Write("UI/Files/Huge.png", huge);

    const PackResult result = Pack(Options());
    ASSERT_FALSE(result.Ok());
    std::string all;
    for (const auto& e : result.errors) all += e + "\n";
    for (const Case& c : cases)
        EXPECT_NE(all.find(c.fragment), std::string::npos) << c.fragment << "\nin:\n" << all;
    EXPECT_NE(
        all.find("UI/Files/Huge.png: texture \"Huge\": 20000x20000 is outside 1..16384 pixels per side"),
        std::string::npos)
        << all;
    EXPECT_FALSE(fs::exists(root / "streaming"));
}

// Folder names and declared dependencies must be lower-cased alike: "UI/Common" in pack.json has
// to find the bundle ui/common, and the manifest lists the lower-case form.
TEST_F(PackTest, NamesFoldAsTheRuntimeFoldsThemAndAnEmptyContentFolderWarns) {
    Write("UI/Common/pack.json", "{}");
    Write("UI/Common/Strings.txt", "s");
    Write("Scene/Big/pack.json", R"({"dependencies": ["UI/Common"]})");
    Write("Scene/Big/Readme.txt", "r");
    PackResult result = Pack(Options());
    ASSERT_TRUE(result.Ok()) << result.errors.front();
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.bundles, (std::vector<std::string>{"scene/big", "ui/common", "Android"}));
    const auto android = Load(root / "server" / "Android");
    const auto manifest = std::dynamic_pointer_cast<engine::BundleManifest>(
        LoadAsset(*android, "AssetBundleManifest", "BundleManifest"));
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->GetDirectDependencies("scene/big"), std::vector<std::string>{"ui/common"});

    fs::remove_all(root / "content");
    fs::create_directories(root / "content");
    PackOptions next = Options();
    next.resVersion = 8;  // other content than the output's version 7 holds
    // A content folder without bundles is a success with one warning, not an error.
    result = Pack(next);
    EXPECT_TRUE(result.Ok());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings.front().find("no bundle folders"), std::string::npos)
        << result.warnings.front();
}

TEST_F(PackTest, TheServersManifestIsSignedAndAnUnsignedOneWarnsAndLeavesNoStaleSignature) {
    WriteGoodContent();
    ASSERT_TRUE(Pack(Options()).Ok());
    const std::string manifest = ReadText(root / "server/ABFiles.txt");
    const std::string signature = ReadText(root / "server/ABFiles.txt.sig");
    // Manifest and signature are checked as the exact bytes on disk, with the public key the build
    // trusts; any rewriting of ABFiles.txt after signing would make this throw.
    EXPECT_NO_THROW(Orn::VerifyManifestSignature(manifest, signature, Orn::ManifestPublicKey()));
    // The package's own copy is not served: it carries no signature.
    EXPECT_FALSE(fs::exists(root / "streaming/Android/ABFiles.txt.sig"));
    // A foreign key's signature does not verify under the build's key.
    const fs::path foreign = root / "foreign.pem";
    // Makes a fresh Ed25519 key that the build does not know. The openssl command has to be on the
    // path of the machine that runs the test.
    ASSERT_EQ(
        std::system(("openssl genpkey -algorithm ed25519 -out " + foreign.string() + " 2>/dev/null").c_str()),
        0);
    PackOptions other = Options();
    other.manifestKey = foreign;
    // Version 7 is already held, but with the same content, so repacking is allowed and just the
    // signature is replaced.
    ASSERT_TRUE(Pack(other).Ok());
    EXPECT_THROW(
        Orn::VerifyManifestSignature(ReadText(root / "server/ABFiles.txt"),
                                     ReadText(root / "server/ABFiles.txt.sig"), Orn::ManifestPublicKey()),
        Orn::ManifestSignatureError);

    PackOptions unsigned_ = Options();
    // Packing without a key succeeds with a warning. The signature from the previous pack must be
    // deleted, since it would otherwise lie beside a manifest it was not made for.
    unsigned_.manifestKey.reset();
    const PackResult result = Pack(unsigned_);
    ASSERT_TRUE(result.Ok());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings.front().find("ABFiles.txt is not signed"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "server/ABFiles.txt.sig"));
}

// Files that no bundle takes are dropped from the output; each such folder (and each loose file of
// the root) is named once, as a warning, or as an error that writes nothing with strict.
TEST_F(PackTest, FilesThatNoBundleTakesAreWarningsOrStrictErrors) {
    WriteGoodContent();
    Write("notes.txt", "n");
    Write("UI/Shop/Shop.template.json", R"({"name": "Shop"})");  // a bundle folder without pack.json
    Write("UI/Shop/Icons/coin.png", "x");                        // below it: no bundle either
    Write("UI/Common/Sub/extra.txt", "belongs to ui/common");    // inside a bundle: packed, no word
    PackResult result = Pack(Options());
    ASSERT_TRUE(result.Ok()) << result.errors.front();
    // One warning each for notes.txt, UI/Shop and UI/Shop/Icons. The nested folder is reported
    // apart from its parent, while UI/Common/Sub belongs to a bundle and stays unmentioned.
    ASSERT_EQ(result.warnings.size(), 3u);
    std::string all;
    for (const auto& w : result.warnings) all += w + "\n";
    EXPECT_NE(all.find("notes.txt: the file is in no bundle folder, so it is not packed"), std::string::npos)
        << all;
    EXPECT_NE(
        all.find("UI/Shop: the folder has 1 file (Shop.template.json) but no pack.json, so none of them is "
                 "packed; add a pack.json to make it a bundle"),
        std::string::npos)
        << all;
    EXPECT_NE(all.find("UI/Shop/Icons: the folder has 1 file (coin.png)"), std::string::npos) << all;
    EXPECT_EQ(all.find("extra.txt"), std::string::npos) << all;

    // The first pack filled both outputs, so they are removed to let the later check show that the
    // strict run wrote nothing.
    fs::remove_all(root / "server");
    fs::remove_all(root / "streaming");
    PackOptions strict = Options();
    strict.strict = true;
    result = Pack(strict);
    // The same three findings now count as errors and are not repeated as warnings.
    EXPECT_EQ(result.errors.size(), 3u);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_FALSE(fs::exists(root / "server"));
}

// A resource version names one content: packing other content under a version an output already
// holds is refused (nothing is written), the same content again is fine, and --force overrides.
TEST_F(PackTest, OtherContentUnderAHeldResourceVersionIsRefusedUnlessForced) {
    WriteGoodContent();
    ASSERT_TRUE(Pack(Options()).Ok());
    const std::string before = ReadText(root / "server/ABFiles.txt");
    EXPECT_TRUE(Pack(Options()).Ok()) << "the same content under the same version";

    Write("UI/Common/Strings.txt", "title=Changed\n");
    PackOptions server = Options();
    // With one output left, the clash is reported once; the package's folder also holds version 7
    // and is left out here.
    server.streamingAssets.reset();
    PackResult result = Pack(server);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors.front().find("ABFiles.txt already holds resource version 7 with other content "
                                         "(ui/common differs)"),
              std::string::npos)
        << result.errors.front();
    EXPECT_NE(result.errors.front().find("higher --res-version"), std::string::npos);
    EXPECT_EQ(ReadText(root / "server/ABFiles.txt"), before);

    // A higher version may carry the changed content without force.
    server.resVersion = 8;
    EXPECT_TRUE(Pack(server).Ok());
    Write("UI/Common/Strings.txt", "title=Again\n");
    // Version 8 now holds "Changed", so packing "Again" under it would be refused without this
    // flag.
    server.force = true;
    EXPECT_TRUE(Pack(server).Ok());
    EXPECT_NE(ReadText(root / "server/ABFiles.txt"), before);
}

// The server's Version.json starts from the team's version record and takes the pack's resource
// version; a record that says another version or platform is refused.
TEST_F(PackTest, TheVersionRecordGetsThePacksResourceVersion) {
    WriteGoodContent();
    const fs::path record = root / "Version.json";
    // The record has no ResVersion, so Pack fills in 7, while AppVersion and IsForcedUpdate must
    // pass through unchanged.
    std::ofstream(record) << R"({"Platform": "Android", "AppVersion": "2.1.0", "IsForcedUpdate": true})";
    PackOptions options = Options();
    options.versionRecord = record;
    ASSERT_TRUE(Pack(options).Ok());
    const auto written = Orn::VersionInfo::FromJson(ReadText(root / "server/Version.json"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->ResVersion, 7);
    EXPECT_EQ(written->AppVersion, "2.1.0");
    EXPECT_TRUE(written->IsForcedUpdate);

    // Opening the stream replaces the old record. Version 3 against 7 and iOS against Android are
    // two separate conflicts, and both must be reported, in this order.
    std::ofstream(record) << R"({"Platform": "iOS", "ResVersion": 3})";
    const PackResult result = Pack(options);
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_NE(result.errors[0].find("ResVersion 3 differs from --res-version 7"), std::string::npos);
    EXPECT_NE(result.errors[1].find("Platform \"iOS\" differs"), std::string::npos);
}

TEST_F(PackTest, TemplateJsonErrorsGiveLineAndColumn) {
    Write("UI/Bad/pack.json", "{}");
    // The stray comma is on the third line: two spaces, the ten characters of "children" with its
    // quotes, a colon, a space and the bracket fill columns 1 to 15, so it is in column 16. Lines
    // and columns count from 1.
    Write("UI/Bad/Broken.template.json", "{\n  \"name\": \"Broken\",\n  \"children\": [,]\n}\n");
    const PackResult result = Pack(Options());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors.front().find("UI/Bad/Broken.template.json"), std::string::npos)
        << result.errors.front();
    EXPECT_NE(result.errors.front().find("invalid JSON at line 3, column 16"), std::string::npos)
        << result.errors.front();
}

TEST_F(PackTest, RefusesBadOptions) {
    // The content is valid, so a refusal can be put down to the options.
    WriteGoodContent();
    PackOptions noOutput = Options();
    noOutput.streamingAssets.reset();
    noOutput.server.reset();
    EXPECT_FALSE(Pack(noOutput).Ok());
    // The platform names both a folder and a bundle file, so an empty name or one with a path
    // separator is refused.
    for (const char* platform : {"", "../Android", "a/b"}) {
        PackOptions o = Options();
        o.platform = platform;
        EXPECT_FALSE(Pack(o).Ok()) << platform;
    }
    PackOptions clash = Options();
    // This folder becomes the bundle android, the same name that the manifest bundle takes from
    // the platform set below.
    Write("Android/pack.json", "{}");
    clash.platform = "android";
    EXPECT_FALSE(Pack(clash).Ok());
}

TEST_F(PackTest, CommandLinePacksTheDemoAndFailsWithEveryErrorListed) {
    const std::string out = (root / "out").string();
    // Paths are in single quotes so that the shell takes each as one word. Both output streams go
    // to the log, which is printed if the command fails.
    const std::string good = std::string(ORN_EXECUTABLE) + " pack '" + ORN_DEMO_CONTENT + "' --server '" +
                             out + "' > '" + (root / "log").string() + "' 2>&1";
    ASSERT_EQ(std::system(good.c_str()), 0) << ReadText(root / "log");
    EXPECT_TRUE(fs::exists(root / "out/ui/main"));
    EXPECT_TRUE(fs::exists(root / "out/scene/lobby"));
    EXPECT_TRUE(fs::exists(root / "out/Android"));
    const Orn::ABResInfo info(ReadText(root / "out/ABFiles.txt"), false);
    // Every bundle folder of the demo and the manifest bundle.
    std::size_t folders = 0;
    // The expected count comes from the demo itself, so adding a bundle there needs no change
    // here. The lower bound guards against a wrong folder, where nearly nothing would be counted.
    for (const auto& item : fs::recursive_directory_iterator(ORN_DEMO_CONTENT))
        if (item.path().filename() == "pack.json") ++folders;
    EXPECT_GE(folders, 5u);
    EXPECT_EQ(info.dicFileInfo.size(), folders + 1);

    // Exactly two mistakes, an unknown dependency and a truncated template, to match the "2
    // errors" in the summary line.
    Write("A/pack.json", R"({"dependencies": ["nothing"]})");
    Write("A/x.template.json", "{");
    // A separate output folder and log keep the failing run apart from the good one.
    const std::string bad = std::string(ORN_EXECUTABLE) + " pack '" + (root / "content").string() +
                            "' --server '" + out + "2' > '" + (root / "log2").string() + "' 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
    const std::string log = ReadText(root / "log2");
    EXPECT_NE(log.find("orn pack: 2 errors; nothing written"), std::string::npos) << log;
    EXPECT_NE(log.find("invalid JSON"), std::string::npos) << log;

    // Just standard output is redirected here, so the help text has to be printed there and the
    // exit code must be 0.
    const std::string help =
        std::string(ORN_EXECUTABLE) + " pack --help > '" + (root / "help").string() + "'";
    EXPECT_EQ(std::system(help.c_str()), 0);
    EXPECT_NE(ReadText(root / "help").find("pack.json"), std::string::npos);
}

}  // namespace
}  // namespace orn
