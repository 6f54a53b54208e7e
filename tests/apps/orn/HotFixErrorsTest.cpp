// What a game team reads when its hot-fix code fails: the packed sources (as orn pack ships them)
// run in the shell, and each error names chunk and line, with the interpreter's call stack, in
// normal and in debug mode; awaited loads that find nothing fail at the awaiting Lua line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apps/orn/Pack.h"
#include "engine/app/Device.h"
#include "engine/core/Log.h"
#include "engine/script/ScriptError.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectNode.h"
#include "orn/BuildSettings.h"
#include "shell/app/CLog.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/app/boot/Mgr.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/script/ILRMgr.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/UIMgr.h"
#include "tests/shell/assets/AssetsTestSupport.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Message(std::exception_ptr error) {
    if (!error) return "<no error>";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The shared part of every case: a Main whose Start runs `body` as a root task, and an Update that
// calls `update` (both Lua statements; their lines are counted from the top of the file).
std::string MainSource(std::string_view body, std::string_view update = "") {
    return std::string("local Main = Class(\"OrnHot.Main\")\n") +           // 1
           "local function Run()\n" + std::string(body) + "\nend\n" +       // 2..4
           "function Main.Start() Orn.RunAsync(Run) end\n" +                // 5
           "function Main.Update(dt)\n" + std::string(update) + "\nend\n";  // 6..8
}

class HotFixErrorsTest : public Orn::Assets::test::AssetsTest {
protected:
    void SetUp() override {
        AssetsTest::SetUp();
        if (Orn::Ed25519Signer::FromPemFile(Key()).PublicKey() !=
            Orn::Ed25519PublicKeyFromHex(orn_build::kHotFixPublicKeyHex))
            GTEST_SKIP() << "the build trusts another hot-fix signing key than the sample's development key";
        // Any free port: these boots must not need the fixed debugger port.
        Orn::ILRMgr::debuggerPort = 0;
    }
    void TearDown() override {
        Orn::ILRMgr::debuggerPort = Orn::ILRMgr::DebuggerPort;
        Orn::CLog::SetIsShowLog(true);
        AssetsTest::TearDown();
    }
    static fs::path Key() { return fs::path(ORN_SOURCE_DIR) / "samples/demo/keys/dev-signing-key.pem"; }

    // Packs the sources with a level bundle and a template bundle as orn pack does (symbols too),
    // then boots the package in normal or debug mode; the error of Initialize, if any.
    std::exception_ptr Boot(const std::map<std::string, std::string>& sources, bool debug) {
        const fs::path scratch = device.Root() / "scratch";
        for (const auto& [name, text] : sources) Write(scratch / "hotfix" / (name + ".lua"), text);
        Write(scratch / "content/Level/Garden/pack.json", "{}");
        Write(scratch / "content/Level/Garden/Garden.scene.json", R"({"objects": [{"name": "Ground"}]})");
        Write(scratch / "content/UI/Home/pack.json", "{}");
        Write(scratch / "content/UI/Home/Home.template.json", R"({"name": "Home"})");
        PackOptions options;
        options.content = scratch / "content";
        options.streamingAssets = Orn::Settings::StreamingAssetsDir();
        HotFixPackOptions hotfix;
        hotfix.sources = scratch / "hotfix";
        hotfix.signingKey = Key();
        hotfix.symbols = true;
        options.hotfix = hotfix;
        const PackResult packed = Pack(options);
        EXPECT_TRUE(packed.Ok()) << (packed.errors.empty() ? "" : packed.errors.front());
        engine::Device::Current().GetPreferences().SetInt("Reporter_msglog", debug ? 1 : 0);

        assets = Orn::AssetbundleMgr::Create();
        EXPECT_TRUE(AwaitVoid([&] { return assets->Initialize(); }));
        ilr = Orn::ILRMgr::Create();
        bool done = false;
        std::exception_ptr error;
        Orn::CTaskMgr::I->GetRoutineManager().Run(ilr->Initialize(std::make_shared<AppILRRegister>()),
                                                  [&](std::exception_ptr e) {
                                                      error = e;
                                                      done = true;
                                                  });
        EXPECT_TRUE(StepUntil([&] { return done; }));
        return error;
    }
    // The first exception entry of the log, once there is one (bundles load on workers).
    std::string FirstException() {
        std::string text;
        StepUntil([&] {
            for (const engine::LogEntry& entry : log.Entries())
                if (entry.level == engine::LogLevel::Exception) text = entry.text;
            return !text.empty();
        });
        return text;
    }

    Orn::AssetbundleMgr* assets = nullptr;
    Orn::ILRMgr* ilr = nullptr;
};

// A runtime error in the per-frame call names chunk and line and carries the call stack, whether the
// shipped chunks or (in debug mode) the symbol bundle's run.
class RuntimeErrorTest : public HotFixErrorsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RuntimeErrorTest, NamesChunkLineAndStack) {
    const std::string main = MainSource("", "  Main.Lgo()");  // line 7
    ASSERT_EQ(Boot({{"OrnHot/Main", main}}, GetParam()), nullptr);
    std::string text;
    try {
        ilr->CallHotFixMainUpdate(0.016f);
    } catch (const engine::script::ScriptError& e) {
        text = e.what();
        EXPECT_EQ(e.Location(), "OrnHot/Main.lua:7");
    }
    EXPECT_NE(text.find("OrnHot/Main.lua:7: attempt to call a nil value (field 'Lgo')"), std::string::npos)
        << text;
    EXPECT_NE(text.find("stack traceback:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OrnHot/Main.lua:7: in "), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, RuntimeErrorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Normal"; });

// Awaited loads that find nothing: the tree's error starts at the Lua line of the await and says
// what was missing. A texture is the empty result of its load instead: nil, with the loader's error line.
struct AwaitCase {
    const char* name;
    const char* body;  // line 3 of Main.lua
    const char* expected;
    const char* errorLine;  // an error line the load writes, if any
};

void PrintTo(const AwaitCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedAwaitTest : public HotFixErrorsTest, public ::testing::WithParamInterface<AwaitCase> {};

TEST_P(FailedAwaitTest, NamesTheAwaitingLineAndWhatWasMissing) {
    const AwaitCase& c = GetParam();
    ASSERT_EQ(Boot({{"OrnHot/Main", MainSource(c.body)}}, false), nullptr);
    ilr->StartMain();
    const std::string text = FirstException();
    EXPECT_TRUE(text.starts_with(c.expected)) << text;
    EXPECT_NE(text.find("stack traceback:"), std::string::npos) << text;
    EXPECT_NE(text.find("OrnHot/Main.lua:3: in "), std::string::npos) << text;
    if (*c.errorLine) {
        EXPECT_EQ(CountLines(engine::LogLevel::Error, c.errorLine), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, FailedAwaitTest,
    ::testing::Values(
        AwaitCase{
            "MissingLevel",
            "  Orn.Await(Orn.AssetbundleMgr.Current():LoadLevel(\"level/garden\", \"Gardn\", true))",
            "OrnHot/Main.lua:3: Orn.Await failed: Cannot load the scene \"Gardn\" of bundle level/garden: ",
            ""},
        AwaitCase{
            "MissingTemplateOfLoadUI", "  Orn.Await(Orn.AssetbundleMgr.Current():LoadPrefab(\"UI/Tapp\"))",
            "OrnHot/Main.lua:3: Orn.Await failed: Cannot instantiate the template of UI/Tapp: it is absent (",
            "加载资源失败:UI/Tapp  AssName:Tapp"},
        AwaitCase{"FailingLuaTask", "  Orn.Await(Orn.Async(function() local t = nil; return t.x end))",
                  "OrnHot/Main.lua:3: Orn.Await failed: OrnHot/Main.lua:3: attempt to index a nil value "
                  "(local 't')",
                  ""},
        AwaitCase{"MissingTexture",
                  "  local texture = Orn.Await(Orn.AssetbundleMgr.Current():LoadTexture(\"Nope\")); "
                  "if texture == nil then error(\"no texture Nope\") end",
                  "OrnHot/Main.lua:3: no texture Nope", "加载资源失败:Textures/Nope  AssName:Nope"}),
    [](const auto& info) { return std::string(info.param.name); });

// The screen of LoadUI, through the UI manager and the application's bindings as the boot makes
// them: a missing screen fails the await at its line, naming the template.
TEST_F(HotFixErrorsTest, AMissingScreenFailsLoadUIAtTheAwaitingLine) {
    engine::SceneObject* canvas = engine::SceneObject::Create("UICanvas");
    canvas->AddComponent<engine::ui::RectNode>();
    canvas->AddComponent<engine::ui::CanvasScaler>();
    canvas->AddComponent<engine::ui::Canvas>();
    canvas->AddComponent<CanvasAdaptive>();
    Orn::UIMgr* ui = Orn::UIMgr::Create();
    ui->Initialize();
    OrnApp::Mgr::UI = ui;
    const std::string main = MainSource("  Orn.Await(OrnApp.Mgr.GetUI():LoadUI(\"Tapp\", \"UIMain\"))");
    ASSERT_EQ(Boot({{"OrnHot/Main", main}}, false), nullptr);
    OrnApp::BindApplication(*ilr->appdomain());
    ilr->StartMain();
    const std::string text = FirstException();
    EXPECT_TRUE(
        text.starts_with("OrnHot/Main.lua:3: Orn.Await failed: Cannot instantiate the template of UI/Tapp: "
                         "it is absent ("))
        << text;
    EXPECT_NE(text.find("OrnHot/Main.lua:3: in "), std::string::npos) << text;
    EXPECT_EQ(CountLines(engine::LogLevel::Error, "加载资源失败:UI/Tapp  AssName:Tapp"), 1u);
    OrnApp::Mgr::UI = nullptr;
    Orn::UIMgr::I = nullptr;
}

TEST_F(HotFixErrorsTest, AChunkThatRaisesWhileLoadingIsNamed) {
    const std::string boom = "local t = nil\nreturn t.x\n";  // raises at line 2 when it is loaded
    const std::string text = Message(
        Boot({{"OrnHot/Main", MainSource("") + "require(\"OrnHot/Boom\")\n"}, {"OrnHot/Boom", boom}}, false));
    EXPECT_NE(text.find("OrnHot/Boom.lua:2: attempt to index a nil value (local 't')"), std::string::npos)
        << text;
    // Boom runs first (chunks load in name order), so it is the chunk being loaded.
    EXPECT_NE(text.find("(while loading the chunk OrnHot/Boom)"), std::string::npos) << text;
}

// Debug mode with the debugger's port held by another program: a warning, and the boot goes on
// with symbols but without the debugger.
TEST_F(HotFixErrorsTest, ATakenDebuggerPortIsAWarningAndTheBootGoesOn) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);

    const std::string main = MainSource("", "  Main.Lgo()");
    Orn::ILRMgr::debuggerPort = port;
    const std::exception_ptr error = Boot({{"OrnHot/Main", main}}, true);
    ::close(holder);
    ASSERT_EQ(error, nullptr) << Message(error);
    EXPECT_EQ(ilr->debugger(), nullptr);
    EXPECT_EQ(CountLines(engine::LogLevel::Warning, "127.0.0.1:" + std::to_string(port)), 1u);
    EXPECT_EQ(CountLines(engine::LogLevel::Warning, "debug mode goes on without the debugger"), 1u);
    // Symbols were loaded all the same: the debug-mode boot finished.
    EXPECT_EQ(CountLines(engine::LogLevel::Info, "是否启用调试:是"), 1u);
}

}  // namespace
}  // namespace orn
