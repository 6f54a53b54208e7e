// Runs lua/assets.lua: typed loads of meshes, audio clips and behaviour trees from real bundle
// files through Orn.AssetbundleMgr:LoadAsset(class, bundle [, asset]), a missing asset, a wrong
// class, a loaded mesh set on a collider and a renderer, and an asset used after its bundle was
// unloaded.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/script/Domain.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/world/BTNodeValue.h"
#include "tests/shell/assets/AssetsTestSupport.h"
#include "tests/support/engine/AudioFixture.h"
#include "tests/support/engine/GltfFixture.h"
#include "tests/support/engine/LuaRaises.h"

namespace Orn::Assets::test {
namespace {

constexpr const char* kTree = R"({"nodeValue": {"NodeType": "Parallel", "childNodeList": [
  {"NodeType": "Action", "isRootNode": false, "scriptName": "Patrol", "sacriptArgs": [1, 2.5],
   "position": [10, 20, 30, 40], "isRelease": true}, {}]}})";

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class AssetLoadSurfaceTest : public AssetsTest {};

TEST_F(AssetLoadSurfaceTest, ScriptPasses) {
    BTNodeAsset::RegisterAssetType();
    AssetbundleMgr* mgr = AssetbundleMgr::Create();
    WriteBundle("meshes/props/rock",
                {{"Rock", "Mesh", Text(engine::test::Glb(engine::test::CubeMesh(2.0f)))}});
    WriteBundle("sounds/beep", {{"Beep", "AudioClip", Text(engine::test::MakeWav(2, 22050, 11025))}});
    WriteBundle("ai/guard", {{"Guard", "BTNodeAsset", kTree}});
    WriteManifest({{"meshes/props/rock", {}}, {"sounds/beep", {}}, {"ai/guard", {}}});
    ASSERT_TRUE(AwaitVoid([mgr] { return mgr->Initialize(); }));

    engine::script::Domain domain;
    AppILRRegister().InitInterpreter(domain);
    OrnApp::BindApplication(domain);
    domain.RunText(engine::test::kLuaRaises, "=Test");
    domain.Function("Test.Step", [](int n) { StepFrames(n); });
    std::ifstream in(std::string(ORN_SHELL_LUA_TESTS) + "/assets.lua");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    try {
        domain.RunText(text.str(), "@assets.lua");
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    // The script's loads finish on later frames; it sets `finished` (or raises) at its end.
    lua_State* L = domain.State();
    ASSERT_TRUE(StepUntil([L] {
        lua_getglobal(L, "finished");
        const bool done = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return done;
    })) << "the script's task did not finish";
    // Its second half checks what the loads gave, outside the task so that a failure names the line.
    try {
        domain.RunText("Test.Check()", "=check");
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(CountLines(engine::LogLevel::Error, "加载资源失败:meshes/props/nope  AssName:nope"), 1u);
}

}  // namespace
}  // namespace Orn::Assets::test
