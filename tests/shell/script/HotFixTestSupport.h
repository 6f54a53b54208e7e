/*
 * Turns Lua source text into signed, encrypted bundles on disk and drives ILRMgr over them until
 * loading ends. A test first calls WritePackage, or WritePackageBytes for bytes it prepared
 * itself; both write the bundles and the manifest and then initialise the asset manager.
 * Initialize comes next and hands back the error that stopped the load, which Message turns into
 * text.
 */
#pragma once
// Hot-fix packages for tests: Lua sources compiled, signed with the sample's development key (the
// key the default build settings trust) and written as the bundles the shell loads them from.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "engine/script/ChunkPackage.h"
#include "orn/BuildSettings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/script/HotFixPackage.h"
#include "shell/script/ILRMgr.h"
#include "tests/shell/assets/AssetsTestSupport.h"

namespace Orn::script_test {

// name ("OrnHot/Main") -> Lua source
using Sources = std::map<std::string, std::string>;

// Reads the key file again on each call, from a path under the source tree, so the tests need that
// tree at run time.
inline Ed25519Signer DevSigner() {
    return Ed25519Signer::FromPemFile(std::filesystem::path(ORN_SOURCE_DIR) /
                                      "samples/demo/keys/dev-signing-key.pem");
}

// The map iterates in name order, so compiling the same sources twice, stripped and full, gives
// lists that pair up by position. The chunk is stored as "OrnHot/Main" but compiled as
// "OrnHot/Main.lua", the name that script errors show.
inline std::vector<HotFixChunk> Compile(const Sources& sources, bool strip) {
    std::vector<HotFixChunk> chunks;
    for (const auto& [name, source] : sources)
        chunks.push_back({name, engine::script::CompileChunk(source, name + ".lua", strip)});
    return chunks;
}

class HotFixTest : public Assets::test::AssetsTest {
protected:
    void SetUp() override {
        AssetsTest::SetUp();
        // GTEST_SKIP returns from this function only. The managers below then stay null and the
        // test body is not run, but a derived SetUp carries on after its call to this one.
        if (DevSigner().PublicKey() != Ed25519PublicKeyFromHex(orn_build::kHotFixPublicKeyHex))
            GTEST_SKIP() << "the build trusts another hot-fix signing key than the sample's development key";
        assets = AssetbundleMgr::Create();
        mgr = ILRMgr::Create();
    }
    void TearDown() override {
        // Loading a package can switch the log off for the whole process, so it is switched on
        // again for the next test.
        CLog::SetIsShowLog(true);
        AssetsTest::TearDown();
    }

    // Writes the package bundle (and the symbol bundle when `symbols`) and the manifest.
    void WritePackage(const Sources& sources, bool symbols = false) {
        const auto stripped = Compile(sources, true);
        // Compiled from the same sources as the stripped list, so names and order match. It is
        // used only when symbols are asked for.
        const auto full = Compile(sources, false);
        WritePackageBytes(HotFixPackage::WriteEncrypted(stripped, symbols ? full : std::vector<HotFixChunk>{},
                                                        DevSigner(), ILRMgr::ILRKey),
                          symbols ? HotFixPackage::WriteSymbols(full) : std::vector<std::uint8_t>{});
    }
    void WritePackageBytes(const std::vector<std::uint8_t>& package,
                           const std::vector<std::uint8_t>& symbols = {}) {
        // The symbol bundle is added to this list only when it is written, so the manifest never
        // names a bundle that was not produced here.
        std::map<std::string, std::vector<std::string>> bundles{{"data/ilr/ornhot", {}}};
        WriteRaw("data/ilr/ornhot", "OrnHot", package);
        if (!symbols.empty()) {
            WriteRaw("data/ilr/ornhot_pdb", "OrnHot_pdb", symbols);
            bundles["data/ilr/ornhot_pdb"] = {};
        }
        WriteManifest(bundles);
        // Comes last, once the bundles and the manifest are on disk. ASSERT_TRUE needs a function
        // returning void, and its failure leaves this helper but not the calling test.
        ASSERT_TRUE(AwaitVoid([this] { return assets->Initialize(); }));
    }
    void WriteRaw(const std::string& bundle, const std::string& asset,
                  const std::vector<std::uint8_t>& bytes) {
        // Bundle names contain slashes, so "data/ilr/ornhot" needs the directory data/ilr before
        // the file can be written.
        std::filesystem::create_directories((BundleDir() / bundle).parent_path());
        engine::BundleWriter writer(bundle);
        writer.AddAsset(asset, "RawData", "assets/" + asset, bytes);
        writer.Write(BundleDir() / bundle);
    }

    // Runs ILRMgr::Initialize as a root; the error that stopped it, or nullptr when it completed.
    std::exception_ptr Initialize(std::shared_ptr<ILRRegister> registrar = std::make_shared<ILRRegister>()) {
        // Kept apart from error, because a null error is both the starting value and the sign of
        // success.
        bool done = false;
        std::exception_ptr error;
        CTaskMgr::I->GetRoutineManager().Run(mgr->Initialize(std::move(registrar)),
                                             [&](std::exception_ptr e) {
                                                 error = e;
                                                 done = true;
                                             });
        EXPECT_TRUE(StepUntil([&] { return done; }));
        return error;
    }
    static std::string Message(std::exception_ptr error) {
        // Rethrowing a null exception_ptr is undefined, so success is answered first, with a
        // marker the tests can compare against.
        if (!error) return "<no error>";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Both pointers are null until SetUp has passed its key check.
    AssetbundleMgr* assets = nullptr;
    ILRMgr* mgr = nullptr;
};

}  // namespace Orn::script_test
