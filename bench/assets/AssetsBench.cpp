// Loading content through the shell's asset manager against reading the same bundle files with
// libzip directly, in one run, on two graphs:
//
//   chain500   500 bundles, each depending on the one before it, 2,000 assets: the deepest graph;
//   graph5000  5,000 bundles on 8 levels, each with 0-4 direct dependencies drawn from the levels
//              below it (so no chain is longer than 8), 20,000 assets: the shape of a game's content,
//              with shared bundles (shaders, atlases) under many others.
//
// Goals (ratio lines): the manager <= 1.3x libzip's time and <= 1.5x its peak live bytes on each
// graph, and its time from chain500 to graph5000 (10x the content) grows <= 12x.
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

#include <algorithm>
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
#include "bench/support/Ratios.h"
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

constexpr int kAssetsPerBundle = 4;
constexpr std::size_t kAssetBytes = 2048;

// One graph of bundles: each bundle's direct dependencies.
struct Graph {
    std::string prefix;
    std::vector<std::vector<int>> dependencies;
    std::string BundleName(int i) const { return fmt::format("{}/b{:04}", prefix, i); }
    int Bundles() const { return static_cast<int>(dependencies.size()); }
};

Graph Chain(int bundles) {
    Graph g{"chain", {}};
    for (int i = 0; i < bundles; ++i)
        g.dependencies.push_back(i == 0 ? std::vector<int>{} : std::vector<int>{i - 1});
    return g;
}

// Levels of equal size; a bundle draws 0-4 distinct dependencies from the levels below its own.
Graph Layered(int bundles, int levels) {
    Graph g{"graph", {}};
    std::uint32_t x = 12345;
    const auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    const int perLevel = bundles / levels;
    for (int i = 0; i < bundles; ++i) {
        const int below = std::min(i / perLevel, levels - 1) * perLevel;  // bundles of lower levels
        std::vector<int> deps;
        const int want = below == 0 ? 0 : static_cast<int>(next() % 5);
        while (static_cast<int>(deps.size()) < want) {
            const int d = static_cast<int>(next() % static_cast<std::uint32_t>(below));
            if (std::find(deps.begin(), deps.end(), d) == deps.end()) deps.push_back(d);
        }
        g.dependencies.push_back(std::move(deps));
    }
    return g;
}

std::string AssetName(int i, int k) {
    return fmt::format("Asset{:04}_{}", i, k);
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

// One device with both graphs written once for the whole run. Each graph has a manifest of its own,
// put in place before either path reads that graph, so that each measures its graph's content
// alone.
struct Content {
    Content() {
        const std::filesystem::path dir = Orn::Settings::StreamingAssetsPath();
        for (const Graph* g : {&chain, &graph}) {
            nlohmann::json manifest{{"bundles", nlohmann::json::object()}};
            std::filesystem::create_directories(dir / g->prefix);
            std::vector<std::filesystem::path>& list = g == &chain ? chainFiles : graphFiles;
            for (int i = 0; i < g->Bundles(); ++i) {
                engine::BundleWriter writer(g->BundleName(i));
                for (int k = 0; k < kAssetsPerBundle; ++k)
                    writer.AddAsset(AssetName(i, k), std::string(engine::RawData::kTypeName),
                                    "assets/" + AssetName(i, k) + ".txt", AssetBytes(i, k));
                writer.Write(dir / g->BundleName(i));
                list.push_back(dir / g->BundleName(i));
                nlohmann::json deps = nlohmann::json::array();
                for (int d : g->dependencies[static_cast<std::size_t>(i)]) deps.push_back(g->BundleName(d));
                manifest["bundles"][g->BundleName(i)] = std::move(deps);
            }
            const std::string text = manifest.dump();
            engine::BundleWriter writer(Orn::Settings::PlatformName());
            writer.AddAsset("AssetBundleManifest", "BundleManifest", "AssetBundleManifest.json",
                            std::vector<std::uint8_t>(text.begin(), text.end()));
            writer.Write(dir / (g->prefix + ".manifest"));
            list.push_back(dir / Orn::Settings::PlatformName());
        }
    }
    // Puts the graph's manifest bundle where the manager looks for it.
    void UseManifestOf(const Graph& g) const {
        const std::filesystem::path dir = Orn::Settings::StreamingAssetsPath();
        std::filesystem::copy_file(dir / (g.prefix + ".manifest"), dir / Orn::Settings::PlatformName(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    engine::test::DeviceSandbox device;
    Graph chain = Chain(500);
    Graph graph = Layered(5000, 8);
    std::vector<std::filesystem::path> chainFiles, graphFiles;
};

Content& GetContent() {
    static Content content;
    return content;
}

const Graph& GraphOf(bool layered) {
    return layered ? GetContent().graph : GetContent().chain;
}

Orn::Tasks::CTask<> LoadAll(Orn::AssetbundleMgr& mgr, const Graph& g, std::size_t& bytes, int& loaded,
                            bool& done) {
    co_await mgr.Initialize();
    std::vector<Orn::Tasks::CTask<std::shared_ptr<engine::RawData>>> loads;
    loads.reserve(static_cast<std::size_t>(g.Bundles() * kAssetsPerBundle));
    // Latest bundle first: its load pulls in its whole closure (on the chain: every bundle), the
    // later ones find theirs loaded or loading. Every load is in flight at once, as on a busy game
    // screen.
    for (int i = g.Bundles() - 1; i >= 0; --i)
        for (int k = 0; k < kAssetsPerBundle; ++k)
            loads.push_back(mgr.LoadAsset<engine::RawData>(g.BundleName(i), AssetName(i, k)));
    for (const std::shared_ptr<engine::RawData>& asset :
         co_await Orn::Tasks::RoutineBase::WaitForAll(loads)) {
        if (asset) {
            bytes += asset->GetBytes().size();
            ++loaded;
        }
    }
    done = true;
}

void BM_AssetbundleMgr(benchmark::State& state, bool layered) {
    const Graph& g = GraphOf(layered);
    GetContent().UseManifestOf(g);
    const int bundles = g.Bundles();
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
        Orn::Tasks::CTaskExtension::Run(LoadAll(*mgr, g, bytes, loaded, done));
        frames = 0;
        while (!done) {
            engine::FrameLoop::Step(1.0f / 60.0f);
            ++frames;
        }
        for (int i = 0; i < bundles; ++i)
            for (int k = 0; k < kAssetsPerBundle; ++k) mgr->UnloadAssetBundle(g.BundleName(i));

        state.PauseTiming();
        peak = std::max(peak, orn_bench::PeakBytes() - base);
        count = orn_bench::Allocations();
        if (loaded != bundles * kAssetsPerBundle) state.SkipWithError("not every asset loaded");
        // Only the manifest bundle stays.
        if (AssetBundles::AssetBundleManager::LoadedBundles().size() > 1)
            state.SkipWithError("bundles left loaded after release");
        benchmark::DoNotOptimize(bytes);
        state.ResumeTiming();
    }
    state.counters["peak_live_bytes"] = static_cast<double>(peak);
    state.counters["allocations"] = static_cast<double>(count);
    state.counters["assets"] = bundles * kAssetsPerBundle;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["vm_hwm_kib"] = static_cast<double>(VmHwmKiB());
}

void BM_LibzipDirect(benchmark::State& state, bool layered) {
    const int bundles = GraphOf(layered).Bundles();
    GetContent().UseManifestOf(GraphOf(layered));
    const std::vector<std::filesystem::path>& files =
        layered ? GetContent().graphFiles : GetContent().chainFiles;
    std::int64_t peak = 0, count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t base = StartMeasure();
        state.ResumeTiming();

        std::size_t bytes = 0;
        int loaded = 0;
        std::vector<std::vector<std::uint8_t>> kept;  // the assets stay in memory, as loaded ones do
        kept.reserve(static_cast<std::size_t>(bundles * kAssetsPerBundle + 1));
        for (const std::filesystem::path& file : files) {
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
        if (loaded != bundles * kAssetsPerBundle + 1) state.SkipWithError("not every asset read");
        benchmark::DoNotOptimize(bytes);
        kept.clear();
        state.ResumeTiming();
    }
    state.counters["peak_live_bytes"] = static_cast<double>(peak);
    state.counters["allocations"] = static_cast<double>(count);
    state.counters["vm_hwm_kib"] = static_cast<double>(VmHwmKiB());
}

}  // namespace

// The direct readings first: their VmHWM is then the high-water mark before the manager runs.
BENCHMARK_CAPTURE(BM_LibzipDirect, chain500, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LibzipDirect, graph5000, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AssetbundleMgr, chain500, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AssetbundleMgr, graph5000, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    engine::LogCapture quiet;  // the manager's error-free run writes nothing worth printing
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"chain500_time", "BM_AssetbundleMgr/chain500", "BM_LibzipDirect/chain500", "real"},
            {"chain500_peak_heap", "BM_AssetbundleMgr/chain500", "BM_LibzipDirect/chain500",
             "peak_live_bytes"},
            {"graph5000_time", "BM_AssetbundleMgr/graph5000", "BM_LibzipDirect/graph5000", "real"},
            {"graph5000_peak_heap", "BM_AssetbundleMgr/graph5000", "BM_LibzipDirect/graph5000",
             "peak_live_bytes"},
            {"growth_chain500_to_graph5000", "BM_AssetbundleMgr/graph5000", "BM_AssetbundleMgr/chain500",
             "real"},
        },
        [] { std::printf("VmHWM at exit: %lld KiB\n", static_cast<long long>(VmHwmKiB())); });
}
