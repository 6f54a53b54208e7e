// Loading content through the shell's asset manager against reading the same bundle files with
// libzip directly, in one run: 500 bundles, each depending on the one before it, with 2,000 assets.
//
// The manager path is the whole stack a game sees: manifest, dependency resolution and reference
// counts, the engine's background file loads and asset decodes, the task runtime polling once per
// frame (frames are stepped back to back, no sleeping), and the release of every bundle. The
// direct path opens every archive, parses its index and reads every asset entry, on one thread.
//
// Memory: live bytes of C++ allocations (operator new, every thread), peak over the run minus the
// level at its start, and the process's VmHWM at the end. libzip's own malloc calls are not in the
// counted figure; both paths make them alike.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/assets/CountingAllocator.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/RawData.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/World.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/tasks/Tasks.h"
#include "tests/support/device/DeviceSandbox.h"

namespace {

using orn_bench::StartMeasure;

std::int64_t VmHwmKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

constexpr int kBundles = 500;
constexpr int kAssetsPerBundle = 4;  // 2,000 assets
constexpr std::size_t kAssetBytes = 2048;

std::string BundleName(int i) {
    return fmt::format("content/b{:03}", i);
}
std::string AssetName(int i, int k) {
    return fmt::format("Asset{:03}_{}", i, k);
}

// Text with some repetition, so that compressed entries are neither trivial nor incompressible.
std::vector<std::uint8_t> AssetBytes(int i, int k) {
    std::vector<std::uint8_t> bytes(kAssetBytes);
    std::uint32_t x = static_cast<std::uint32_t>(i * 7919 + k * 104729 + 1);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        x = x * 1664525u + 1013904223u;
        bytes[n] = static_cast<std::uint8_t>('a' + (x >> 24) % 16);
    }
    return bytes;
}

// One device with the content written once for the whole run.
struct Content {
    Content() {
        const std::filesystem::path dir = Orn::Settings::StreamingAssetsPath();
        std::filesystem::create_directories(dir / "content");
        nlohmann::json manifest{{"bundles", nlohmann::json::object()}};
        for (int i = 0; i < kBundles; ++i) {
            engine::BundleWriter writer(BundleName(i));
            for (int k = 0; k < kAssetsPerBundle; ++k)
                writer.AddAsset(AssetName(i, k), std::string(engine::RawData::kTypeName),
                                "assets/" + AssetName(i, k) + ".txt", AssetBytes(i, k));
            writer.Write(dir / BundleName(i));
            files.push_back(dir / BundleName(i));
            manifest["bundles"][BundleName(i)] =
                i == 0 ? nlohmann::json::array() : nlohmann::json::array({BundleName(i - 1)});
        }
        const std::string text = manifest.dump();
        engine::BundleWriter writer(Orn::Settings::PlatformName());
        writer.AddAsset("AssetBundleManifest", "BundleManifest", "AssetBundleManifest.json",
                        std::vector<std::uint8_t>(text.begin(), text.end()));
        writer.Write(dir / Orn::Settings::PlatformName());
        files.push_back(dir / Orn::Settings::PlatformName());
    }
    engine::test::DeviceSandbox device;
    std::vector<std::filesystem::path> files;
};

Content& GetContent() {
    static Content content;
    return content;
}

Orn::Tasks::CTask<> LoadAll(Orn::AssetbundleMgr& mgr, std::size_t& bytes, int& loaded, bool& done) {
    co_await mgr.Initialize();
    std::vector<Orn::Tasks::CTask<std::shared_ptr<engine::RawData>>> loads;
    loads.reserve(kBundles * kAssetsPerBundle);
    // Latest bundle first: its load pulls in the whole chain, the later ones find it loaded.
    // Every load is in flight at once, as on a busy game screen.
    for (int i = kBundles - 1; i >= 0; --i)
        for (int k = 0; k < kAssetsPerBundle; ++k)
            loads.push_back(mgr.LoadAsset<engine::RawData>(BundleName(i), AssetName(i, k)));
    for (const std::shared_ptr<engine::RawData>& asset :
         co_await Orn::Tasks::RoutineBase::WaitForAll(loads)) {
        if (asset) {
            bytes += asset->GetBytes().size();
            ++loaded;
        }
    }
    done = true;
}

void BM_AssetbundleMgr(benchmark::State& state) {
    GetContent();
    std::int64_t peak = 0, count = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::World::Reset();
        AssetBundles::AssetBundleManager::Reset();
        Orn::CTaskMgr::Create();
        Orn::AssetbundleMgr* mgr = Orn::AssetbundleMgr::Create();
        const std::int64_t base = StartMeasure();
        state.ResumeTiming();

        std::size_t bytes = 0;
        int loaded = 0;
        bool done = false;
        Orn::Tasks::CTaskExtension::Run(LoadAll(*mgr, bytes, loaded, done));
        frames = 0;
        while (!done) {
            engine::FrameLoop::Step(1.0f / 60.0f);
            ++frames;
        }
        for (int i = 0; i < kBundles; ++i)
            for (int k = 0; k < kAssetsPerBundle; ++k) mgr->UnloadAssetBundle(BundleName(i));

        state.PauseTiming();
        peak = std::max(peak, orn_bench::PeakBytes() - base);
        count = orn_bench::Allocations();
        if (loaded != kBundles * kAssetsPerBundle) state.SkipWithError("not every asset loaded");
        // Only the manifest bundle stays.
        if (AssetBundles::AssetBundleManager::LoadedBundles().size() > 1)
            state.SkipWithError("bundles left loaded after release");
        benchmark::DoNotOptimize(bytes);
        state.ResumeTiming();
    }
    state.counters["peak_live_bytes"] = static_cast<double>(peak);
    state.counters["allocations"] = static_cast<double>(count);
    state.counters["assets"] = kBundles * kAssetsPerBundle;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["vm_hwm_kib"] = static_cast<double>(VmHwmKiB());
}

void BM_LibzipDirect(benchmark::State& state) {
    const Content& content = GetContent();
    std::int64_t peak = 0, count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t base = StartMeasure();
        state.ResumeTiming();

        std::size_t bytes = 0;
        int loaded = 0;
        std::vector<std::vector<std::uint8_t>> kept;  // the assets stay in memory, as loaded ones do
        kept.reserve(kBundles * kAssetsPerBundle + 1);
        for (const std::filesystem::path& file : content.files) {
            int error = 0;
            zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
            if (!archive) {
                state.SkipWithError("zip_open failed");
                break;
            }
            const auto read = [&](const char* entry) {
                zip_stat_t st;
                zip_stat_init(&st);
                if (zip_stat(archive, entry, 0, &st) != 0) throw std::runtime_error(entry);
                std::vector<std::uint8_t> data(st.size);
                zip_file_t* f = zip_fopen(archive, entry, 0);
                if (!f || zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
                    throw std::runtime_error(entry);
                zip_fclose(f);
                return data;
            };
            const std::vector<std::uint8_t> indexBytes = read("bundle.json");
            const nlohmann::json index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end());
            for (const auto& asset : index.at("assets")) {
                kept.push_back(read(asset.at("entry").get<std::string>().c_str()));
                bytes += kept.back().size();
                ++loaded;
            }
            zip_close(archive);
        }

        state.PauseTiming();
        peak = std::max(peak, orn_bench::PeakBytes() - base);
        count = orn_bench::Allocations();
        if (loaded != kBundles * kAssetsPerBundle + 1) state.SkipWithError("not every asset read");
        benchmark::DoNotOptimize(bytes);
        kept.clear();
        state.ResumeTiming();
    }
    state.counters["peak_live_bytes"] = static_cast<double>(peak);
    state.counters["allocations"] = static_cast<double>(count);
    state.counters["vm_hwm_kib"] = static_cast<double>(VmHwmKiB());
}

}  // namespace

// The direct reading first: its VmHWM is then the high-water mark before the manager runs.
BENCHMARK(BM_LibzipDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssetbundleMgr)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    engine::LogCapture quiet;  // the manager's error-free run writes nothing worth printing
    benchmark::RunSpecifiedBenchmarks();
    std::printf("VmHWM at exit: %lld KiB\n", static_cast<long long>(VmHwmKiB()));
    benchmark::Shutdown();
    return 0;
}
