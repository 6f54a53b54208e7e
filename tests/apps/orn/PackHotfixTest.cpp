// The hot-fix step of orn pack: sources compiled and checked, the signed package in its bundle,
// and the sample's package running in the shell end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/orn/Pack.h"
#include "apps/orn/PackHotfix.h"
#include "engine/bundle/Bundle.h"
#include "engine/core/Log.h"
#include "orn/BuildSettings.h"
#include "shell/app/CLog.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/script/ILRMgr.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "tests/shell/assets/AssetsTestSupport.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class PackHotfixTest : public Orn::Assets::test::AssetsTest {
protected:
    fs::path Scratch() const { return device.Root() / "scratch"; }
    HotFixPackOptions Options(const fs::path& sources) const {
        HotFixPackOptions options;
        options.sources = sources;
        options.signingKey = fs::path(ORN_SOURCE_DIR) / "samples/demo/keys/dev-signing-key.pem";
        return options;
    }
};

TEST_F(PackHotfixTest, SyntaxErrorsNameFileAndLineAndNothingIsWritten) {
    Write(Scratch() / "src/OrnHot/Good.lua", "local x = 1\n");
    Write(Scratch() / "src/OrnHot/Bad.lua", "local x = 1\nlocal y = = 2\n");
    Write(Scratch() / "src/OrnHot/AlsoBad.lua", "function f(\n");
    Write(Scratch() / "content/UI/A/pack.json", "{}");
    Write(Scratch() / "content/UI/A/T.txt", "text");
    PackOptions options;
    options.content = Scratch() / "content";
    options.streamingAssets = Scratch() / "out";
    options.hotfix = Options(Scratch() / "src");
    const PackResult result = Pack(options);
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_NE(result.errors[0].find("OrnHot/AlsoBad.lua:2:"), std::string::npos) << result.errors[0];
    EXPECT_NE(result.errors[1].find("OrnHot/Bad.lua:2:"), std::string::npos) << result.errors[1];
    EXPECT_FALSE(fs::exists(Scratch() / "out"));
}

TEST_F(PackHotfixTest, RefusesAMissingKeyAndAnEmptySourceFolder) {
    fs::create_directories(Scratch() / "empty");
    std::vector<std::string> errors;
    HotFixPackOptions options = Options(Scratch() / "empty");
    options.signingKey = Scratch() / "no-such-key.pem";
    EXPECT_TRUE(BuildHotFixBundles(options, errors).empty());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("no-such-key.pem"), std::string::npos);
    EXPECT_NE(errors[1].find("no .lua sources"), std::string::npos);
}

// The sample content and hot-fix code packed, then loaded, started and run by the shell.
TEST_F(PackHotfixTest, SamplePackageRunsInTheShell) {
    if (Orn::Ed25519Signer::FromPemFile(Options({}).signingKey).PublicKey() !=
        Orn::Ed25519PublicKeyFromHex(orn_build::kHotFixPublicKeyHex))
        GTEST_SKIP() << "the build trusts another hot-fix signing key than the sample's development key";
    PackOptions options;
    options.content = fs::path(ORN_SOURCE_DIR) / "samples/demo/content";
    options.streamingAssets = Orn::Settings::StreamingAssetsDir();
    options.hotfix = Options(fs::path(ORN_SOURCE_DIR) / "samples/demo/hotfix");
    options.hotfix->symbols = true;
    const PackResult result = Pack(options);
    ASSERT_TRUE(result.Ok()) << result.errors.front();
    EXPECT_TRUE(fs::exists(BundleDir() / kHotFixBundleName));
    EXPECT_TRUE(fs::exists(BundleDir() / kHotFixSymbolBundleName));

    auto* assets = Orn::AssetbundleMgr::Create();
    ASSERT_TRUE(AwaitVoid([&] { return assets->Initialize(); }));
    auto* ilr = Orn::ILRMgr::Create();
    ASSERT_TRUE(AwaitVoid([&] { return ilr->Initialize(std::make_shared<AppILRRegister>()); }));
    ilr->SetIsDebug(true);  // the sample logs through its own logger, which follows the switch
    ilr->StartMain();
    // The sample's game itself needs the UI manager, the database and the application's bindings
    // that the boot adds; PlayEndToEndTest and BootSequenceTest run it whole.
    for (int i = 0; i < 5; ++i) ilr->CallHotFixMainUpdate(kFrame);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "hot-fix start:, Orn Demo"));
    EXPECT_EQ(Orn::ILRMgr::CallHotFixGetLang("title", -1), "Orn Demo");
    const Orn::ScriptValue focus[] = {Orn::ScriptValue(false)};
    ilr->CallHotFix("OnApplicationFocus", focus);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "focus, False"));
    Orn::CLog::SetIsShowLog(true);
}

}  // namespace
}  // namespace orn
