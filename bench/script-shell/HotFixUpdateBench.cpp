// The shell's per-frame hot-fix call against the raw Lua C API call of the same function in the
// same domain, in one run: BM_CallHotFixMainUpdate / BM_RawUpdate (goal <= 1.1x, no allocation
// per frame). The package is loaded the way the shell loads it: signed, encrypted, from its bundle.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/support/Ratios.h"
#include "bench/tasks/AllocationCounter.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/World.h"
#include "engine/script/Domain.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/script/HotFixPackage.h"
#include "shell/script/ILRMgr.h"
#include "shell/script/ILRRegister.h"
#include "shell/tasks/CTaskMgr.h"
#include "tests/support/device/DeviceSandbox.h"

namespace {

// Update advances an oscillator by one step and keeps its state in fields that already exist, so
// each call does the same small amount of work and the values stay bounded. From x = 0 and v = 1,
// a step of 0.016 leaves v at 1 and moves x to 0.016.
const char* kMain = R"lua(
local Main = Class("OrnHot.Main")
Main.x, Main.v = 0, 1
function Main.Update(dt)
  Main.v = Main.v - Main.x * dt
  Main.x = Main.x + Main.v * dt
end
)lua";

long luaAllocations = 0;
lua_Alloc originalAlloc = nullptr;
void* originalData = nullptr;

void* CountingAlloc(void* ud, void* ptr, std::size_t old, std::size_t size) {
    // A size of zero is Lua's request to free a block; anything else is a new block or a resize
    // and counts.
    if (size != 0) ++luaAllocations;
    return originalAlloc(ud, ptr, old, size);
}

void WriteBundle(const std::string& name, const std::string& asset, std::string type,
                 std::vector<std::uint8_t> bytes) {
    // The bundle name doubles as its path below the streaming assets, so a name with slashes needs
    // its directories created first.
    const std::filesystem::path file = std::filesystem::path(Orn::Settings::StreamingAssetsPath()) / name;
    std::filesystem::create_directories(file.parent_path());
    engine::BundleWriter writer(name);
    writer.AddAsset(asset, std::move(type), "assets/" + asset, std::move(bytes));
    writer.Write(file);
}

// A device, the managers and the loaded package; the shell's boot, reduced to what the hot-fix
// call needs.
struct LoadedShell {
    engine::testing::DeviceSandbox device;
    Orn::ILRMgr* mgr = nullptr;

    LoadedShell() {
        engine::World::Reset();
        AssetBundles::AssetBundleManager::Reset();
        AssetBundles::AssetBundleManager::BaseLocalPath = Orn::Settings::StreamingAssetsPath();
        Orn::CTaskMgr::Create();
        const auto signer = Orn::Ed25519Signer::FromPemFile(std::filesystem::path(ORN_SOURCE_DIR) /
                                                            "samples/demo/keys/dev-signing-key.pem");
        const std::vector<Orn::HotFixChunk> chunks{
            {"OrnHot/Main", engine::script::CompileChunk(kMain, "OrnHot/Main.lua", true)}};
        WriteBundle("data/ilr/ornhot", "OrnHot", "RawData",
                    Orn::HotFixPackage::WriteEncrypted(chunks, {}, signer, Orn::ILRMgr::ILRKey));
        const engine::BundleWriter manifest =
            engine::BundleManifestWriter::Make(Orn::Settings::PlatformName(), {{"data/ilr/ornhot", {}}});
        manifest.Write(std::filesystem::path(Orn::Settings::StreamingAssetsPath()) /
                       Orn::Settings::PlatformName());

        auto* assets = Orn::AssetbundleMgr::Create();
        mgr = Orn::ILRMgr::Create();
        bool failed = false;
        bool done = false;
        // The lambda captures nothing, because a coroutine keeps its parameters in its frame but
        // not the closure's captures. finished refers to the local done, which is still in scope
        // while the loop below steps the frames.
        auto boot = [](Orn::AssetbundleMgr* a, Orn::ILRMgr* m, bool& finished) -> Orn::Tasks::CTask<> {
            co_await a->Initialize();
            co_await m->Initialize(std::make_shared<Orn::ILRRegister>());
            finished = true;
        };
        Orn::CTaskMgr::I->GetRoutineManager().Run(boot(assets, mgr, done),
                                                  [&](std::exception_ptr e) { failed = e != nullptr; });
        // Frames are stepped by hand until boot ends. The cap of 100000 steps, about 1667
        // simulated seconds, turns a load that never finishes into an abort instead of a hang.
        for (int i = 0; i < 100000 && !done && !failed; ++i) engine::FrameLoop::Step(1.0f / 60);
        if (!done) {
            std::fprintf(stderr, "the hot-fix package did not load\n");
            std::abort();
        }
        lua_State* L = mgr->appdomain()->State();
        // The original allocator and its data must be saved before the hook goes in, since the
        // hook forwards every call to them.
        originalAlloc = lua_getallocf(L, &originalData);
        lua_setallocf(L, &CountingAlloc, originalData);
    }
    ~LoadedShell() {
        // Put back before the resets, so that memory released from here on no longer passes
        // through the counting hook.
        lua_setallocf(mgr->appdomain()->State(), originalAlloc, originalData);
        engine::World::Reset();
        AssetBundles::AssetBundleManager::Reset();
    }
};

template <class Body>
void Frames(benchmark::State& state, Body&& body) {
    // A thousand untimed calls let one-time allocations settle before the counters are read.
    // luaAllocations is never reset, so the results are differences over the timed loop: 500
    // allocations in 1000 frames give 0.5.
    for (int i = 0; i < 1000; ++i) body();
    const long lua0 = luaAllocations;
    const auto cpp0 = static_cast<long>(bench::Allocations());
    for (auto _ : state) body();
    const double frames = static_cast<double>(state.iterations());
    state.counters["lua_allocs_per_frame"] = static_cast<double>(luaAllocations - lua0) / frames;
    state.counters["new_per_frame"] =
        static_cast<double>(static_cast<long>(bench::Allocations()) - cpp0) / frames;
}

void BM_RawUpdate(benchmark::State& state) {
    LoadedShell shell;
    const engine::script::Method update = shell.mgr->appdomain()->FindMethod("OrnHot.Main", "Update", 1);
    lua_State* L = shell.mgr->appdomain()->State();
    const int ref = update.function.Slot();
    Frames(state, [&] {
        // lua_pcall pops the function and its argument and leaves no results, so the stack is
        // level again after each frame; otherwise it would grow with the iterations.
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 0.016);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
    });
}
BENCHMARK(BM_RawUpdate);

void BM_CallHotFixMainUpdate(benchmark::State& state) {
    LoadedShell shell;
    Frames(state, [&] { shell.mgr->CallHotFixMainUpdate(0.016f); });
}
BENCHMARK(BM_CallHotFixMainUpdate);

}  // namespace

// The shell's per-frame call over the raw Lua C API call (goal <= 1.1).
int main(int argc, char** argv) {
    // Both sides run inside this process, so CPU time is compared: 110 ns against 100 ns gives
    // 1.1, just at the goal.
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"call_hotfix_main_update", "BM_CallHotFixMainUpdate", "BM_RawUpdate", "cpu"},
        });
}
