// Warm boot of the shell to the hot-fix Start, phase by phase, against the same operations done
// directly, in one run (goal: boot <= 1.3x direct, the sum of the parts no boot can avoid).
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/release --target orn_bench_boot
//   build/release/bench/boot/orn_bench_boot [--runs N]      (N warm boots and N direct runs, default 30)
//
// Preparation, once: the sample is packed as scripts/demo.sh packs it (package of resource version
// 1, server release 2), the release is served on 127.0.0.1 by the development server, and one cold
// boot of a device sandbox downloads it, so that the measured boots download nothing.
//
// The boot is orn::Play on that device, the code path of `orn play --until-started`: startup scene,
// entry component, managers, boot task, the five stages, hot-fix Start. Play runs at 1e9 frames per
// second, which means no sleeping: the frame loop sleeps only until the end of a frame's slot, no
// frame is over within a nanosecond, and a late frame is followed at once; so frames come as fast as
// the machine runs them. Each phase is timed through the boot's phase marks (shell/app/BootPhases.h).
//
// The direct path does each phase's work with the same library functions and no task, frame or
// manager machinery: web requests are spun to completion, bundles are read and decoded on the
// calling thread as the loader thread would, the package goes into a fresh interpreter.
//
// Figures: medians over the runs, wall time and the main thread's CPU time (the server and the bundle
// loader threads are not in the CPU column). One step of the boot has no row and so no direct
// counterpart: putting up the update screen; it is shown apart and counts as the boot's overhead. "frames and
// set-up between the phases" is the rest of the boot's time: frames waited for by the stages, and the first
// frame's manager set-up.
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "apps/orn/Play.h"
#include "apps/orn/PlayRegistration.h"
#include "apps/orn/Serve.h"
#include "bench/support/Ratios.h"
#include "engine/app/Device.h"
#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/RawData.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/detail/BundleData.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/script/Domain.h"
#include "orn/BuildSettings.h"
#include "shell/app/BootPhases.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/config/SQLiteConnection.h"
#include "shell/config/SqliteMgr.h"
#include "shell/script/HotFixPackage.h"
#include "shell/script/ILRMgr.h"
#include "shell/script/ScriptValue.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/update/ABResInfo.h"
#include "shell/update/BootGuard.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionInfo.h"
#include "shell/update/codec/Ed25519.h"
#include "shell/update/codec/MD5Utils.h"
#include "tests/apps/orn/DemoBuild.h"
#include "tests/support/files/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Orn::BootPhase;

// Wall and main-thread CPU time, in microseconds.
struct Span {
    double wall = 0;
    double cpu = 0;
    double frames = 0;  // frames begun meanwhile (the boot only)
    Span& operator+=(const Span& o) {
        wall += o.wall;
        cpu += o.cpu;
        frames += o.frames;
        return *this;
    }
};

struct Instant {
    std::chrono::steady_clock::time_point wall;
    double cpu = 0;  // microseconds
    std::int64_t frame = 0;
    static Instant Now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return {std::chrono::steady_clock::now(), t.tv_sec * 1e6 + t.tv_nsec / 1e3,
                engine::Time::GetFrameCount()};
    }
    Span Until(const Instant& later) const {
        return {std::chrono::duration<double, std::micro>(later.wall - wall).count(), later.cpu - cpu,
                static_cast<double>(later.frame - frame)};
    }
};

constexpr int kPhases = Orn::kBootPhaseCount;
using Phases = std::array<Span, kPhases>;

// The rows of the table: the boot's phases in boot order, with the row's direct counterpart. The
// crash-loop guard's record (counted up when the start begins, reset when Start returns) is work
// every start must do; its counterpart is the same two saves of a store of the same size.
constexpr std::array<BootPhase, 8> kRows{
    BootPhase::VersionRequest, BootPhase::Manifests,     BootPhase::ConfigDatabase, BootPhase::BundleManifest,
    BootPhase::UIRoot,         BootPhase::HotFixPackage, BootPhase::Registrations,  BootPhase::BootGuard};

// Work of the boot that none of the rows asks for, so it has no direct counterpart.
constexpr std::array<BootPhase, 1> kBootOnly{BootPhase::UpdateScreen};

const char* PhaseName(BootPhase phase) {
    switch (phase) {
        case BootPhase::Boot:
            return "boot (first frame to Start)";
        case BootPhase::VersionRequest:
            return "version request";
        case BootPhase::Manifests:
            return "manifests";
        case BootPhase::ConfigDatabase:
            return "configuration database check";
        case BootPhase::BundleManifest:
            return "bundle manifest";
        case BootPhase::UIRoot:
            return "UI root";
        case BootPhase::HotFixPackage:
            return "package decrypt + verify + load";
        case BootPhase::Registrations:
            return "registrations";
        case BootPhase::HotFixStart:
            return "hot-fix Start";
        case BootPhase::UpdateScreen:
            return "update screen (boot only)";
        case BootPhase::BootGuard:
            return "crash-loop guard record";
    }
    return "?";
}

// The observer of the boot's marks: the time inside each phase, summed over its intervals.
struct PhaseRecorder {
    static inline Phases spent{};
    static inline std::array<Instant, kPhases> entered{};
    static inline std::array<bool, kPhases> open{};
    static inline std::array<bool, kPhases> seen{};

    static void Observe(BootPhase phase, bool enters) {
        const auto i = static_cast<std::size_t>(phase);
        const Instant now = Instant::Now();
        if (enters) {
            entered[i] = now;
            open[i] = true;
            seen[i] = true;
        } else if (open[i]) {
            spent[i] += entered[i].Until(now);
            open[i] = false;
        }
    }
    static void Clear() {
        spent = {};
        open = {};
        seen = {};
    }
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "orn_bench_boot: %s\n", why.c_str());
    std::exit(1);
}

// ---- The boot ------------------------------------------------------------------------------------

struct BootRun {
    Phases phases{};
    Span play;  // the whole orn::Play call: device, startup scene, boot, shutdown
    std::int64_t frames = 0;
};

orn::PlayOptions PlayOn(const fs::path& device, const std::string& server, std::ostream& console) {
    orn::PlayOptions o;
    o.device = device;
    o.server = server;
    o.untilStarted = true;
    o.answer = orn::DialogAnswer::Confirm;
    o.fps = 1e9f;  // a 1 ns slot: never a sleep between frames (see the top of the file)
    o.timeout = 120;
    o.out = &console;
    return o;
}

BootRun WarmBoot(const fs::path& device, const std::string& server) {
    std::ostringstream console;
    PhaseRecorder::Clear();
    Orn::BootPhases::SetObserver(&PhaseRecorder::Observe);
    const Instant began = Instant::Now();
    const orn::PlayResult result = orn::Play(PlayOn(device, server, console));
    const Instant ended = Instant::Now();
    Orn::BootPhases::SetObserver(nullptr);
    if (result.exitCode != 0 || !result.started)
        Fail("a warm boot failed: " + result.reason + "\n" + console.str());
    // A lost or moved mark would make a phase read as free: every phase is entered and left.
    for (int p = 0; p < kPhases; ++p)
        if (!PhaseRecorder::seen[p] || PhaseRecorder::open[p])
            Fail(std::string("the boot did not mark the phase ") + PhaseName(static_cast<BootPhase>(p)));
    return {PhaseRecorder::spent, began.Until(ended), result.frames};
}

// ---- The direct path -----------------------------------------------------------------------------

template <class Body>
auto Timed(Span& into, Body&& body) {
    const Instant began = Instant::Now();
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        into += began.Until(Instant::Now());
    } else {
        auto result = body();
        into += began.Until(Instant::Now());
        return result;
    }
}

// One GET (http or file), spun to completion without frames.
std::vector<std::uint8_t> Fetch(const std::string& url) {
    engine::WebRequest request(url);
    request.Send();
    while (!request.IsDone()) engine::WebRequest::Poll();
    if (!request.GetError().empty()) Fail("direct GET of " + url + ": " + request.GetError());
    return request.GetData();
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A bundle read and one asset decoded on this thread: what the loader thread does for a load.
struct DirectBundles {
    std::map<std::string, std::string> location;  // bundle name -> file, as the update leaves it
    std::map<std::string, std::shared_ptr<const engine::detail::BundleData>> loaded;

    const engine::detail::BundleData& Load(const std::string& name) {
        auto& slot = loaded[name];
        if (!slot) {
            const auto listed = location.find(name);
            slot = engine::detail::BundleData::Load(
                listed != location.end() ? listed->second : Orn::Settings::StreamingAssetsPath() + name);
        }
        return *slot;
    }

    std::shared_ptr<engine::Asset> Decode(const std::string& bundle, std::string_view asset,
                                          std::string_view type) {
        const engine::detail::BundleData& data = Load(bundle);
        for (const auto& entry : data.index.assets) {
            if (entry.name != asset || entry.type != type) continue;
            const auto reader = data.Open();
            const std::vector<std::uint8_t> bytes = reader->Read(entry.entry);
            const engine::AssetSource source{entry.name, data.index.name, entry.entry, bytes,
                                             [&](std::string_view other) { return reader->Read(other); }};
            return engine::AssetDecoders::Decode(entry.type, source);
        }
        Fail("bundle " + bundle + " has no " + std::string(type) + " " + std::string(asset));
    }
};

// What a direct run leaves alive until its timing is over.
struct DirectRun {
    Phases phases{};
    // One more save of the preferences store, alone, with nothing changed: what a start that
    // changes no preference pays for saving them.
    Span save;
    // The bundle manifest once more, through the engine's loader threads with bare frames stepped
    // until each request completes: the loader's own round trips, without the shell's stepping.
    Span loaderThreads;
    std::unique_ptr<engine::script::Domain> domain;
};

DirectRun Direct(const fs::path& device) {
    // Log lines are kept in memory, as orn play keeps them between frames.
    engine::LogCapture capture;
    // The state a process has when its first frame begins: device open, settings loaded, scene up.
    engine::World::Reset();
    AssetBundles::AssetBundleManager::Reset();
    engine::Device& phone = engine::Device::Open(device);
    orn::RegisterPlayComponents();
    engine::Scenes::Create("Direct", false);
    Orn::VersionCheckMgr* versionCheck = Orn::VersionCheckMgr::Create();
    engine::Preferences& preferences = phone.GetPreferences();

    DirectRun run;
    auto span = [&](BootPhase phase) -> Span& { return run.phases[static_cast<std::size_t>(phase)]; };

    Orn::VersionInfo version = Timed(span(BootPhase::VersionRequest), [&] {
        const std::optional<Orn::VersionInfo> record =
            Orn::VersionInfo::FromJson(Text(Fetch(versionCheck->GetVersionUrl())));
        if (!record || !record->ResURL) Fail("the version reply has no record for the platform");
        Orn::VersionInfo v = *record;
        v.NormaliseResURL();
        return v;
    });

    // The guard counts the start up once the resources are chosen, as the boot does, beside the
    // guard's own record so that the boot's count is left alone.
    engine::Preferences guardRecord(phone.GetRoot() / "bench-boot-guard.json");
    Timed(span(BootPhase::BootGuard), [&] {
        guardRecord.SetInt(Orn::BootGuard::kVersionKey, version.ResVersion);
        guardRecord.SetInt(Orn::BootGuard::kFailuresKey,
                           guardRecord.GetInt(Orn::BootGuard::kFailuresKey) + 1);
        guardRecord.Save(engine::FileDurability::Deferred);
    });

    DirectBundles bundles;
    bool streamingConfig = false;
    Timed(span(BootPhase::Manifests), [&] {
        const std::string manifest(Orn::Settings::ABFiles);
        auto shipped = std::make_shared<Orn::ABResInfo>(
            Text(Fetch(Orn::Settings::StreamingAssetsURL() + manifest)), true);
        auto stored = std::make_shared<Orn::ABResInfo>(
            Text(Fetch(Orn::Settings::PersistentDataURL() + manifest)), false);
        const auto& chosen = stored->Version < shipped->Version ? shipped : stored;
        if (chosen->Version < version.ResVersion) Fail("the device is not up to date: the boot was not warm");
        const fs::path persistent(Orn::Settings::PersistentDataPath());
        for (const auto& entry : chosen->dicFileInfo)
            if (!entry->isStreaming && !fs::is_regular_file(persistent / entry->File))
                Fail("stored resource missing: " + entry->File);
        const std::string streamingPath = Orn::Settings::StreamingAssetsPath();
        const std::string persistentPath = Orn::Settings::PersistentDataPath();
        for (const auto& entry : chosen->dicFileInfo) {
            if (entry->File == Orn::Settings::ConfigName) streamingConfig = entry->isStreaming;
            bundles.location.emplace(entry->File,
                                     (entry->isStreaming ? streamingPath : persistentPath) + entry->File);
        }
        shipped->Dispose();
        stored->Dispose();
    });

    std::shared_ptr<Orn::SQLiteConnection> database;
    Timed(span(BootPhase::ConfigDatabase), [&] {
        const std::string configMD5 = preferences.GetString(Orn::SqliteMgr::CONFIG_MD5);
        const std::string sourcesMD5 = preferences.GetString(Orn::SqliteMgr::CONFIG_SOURCES_MD5);
        const std::string dbPath =
            (phone.GetTemporaryCachePath() / std::string(Orn::SqliteMgr::ConfigDBName)).string();
        const std::string sourceUrl =
            (streamingConfig ? Orn::Settings::StreamingAssetsURL() : Orn::Settings::PersistentDataURL()) +
            std::string(Orn::Settings::ConfigName);
        const bool sourceUnchanged = Orn::MD5Utils::MD5ByteFile(Fetch(sourceUrl)) == sourcesMD5;
        if (!sourceUnchanged || !fs::exists(dbPath) || Orn::MD5Utils::MD5File(dbPath) != configMD5)
            Fail("the configuration database would be rebuilt: the boot was not warm");
        database = std::make_shared<Orn::SQLiteConnection>(dbPath, Orn::SQLiteOpenFlags::ReadOnly, false);
        if (database->CreateCommand("select count(*) from sqlite_master").ExecuteScalar<std::int32_t>() == 0)
            Fail("the configuration database is empty");
    });

    std::shared_ptr<engine::BundleManifest> bundleManifest;
    Timed(span(BootPhase::BundleManifest), [&] {
        bundleManifest = std::dynamic_pointer_cast<engine::BundleManifest>(bundles.Decode(
            Orn::Settings::PlatformName(), AssetBundles::AssetBundleManager::kManifestAssetName,
            engine::BundleManifest::kTypeName));
        if (!bundleManifest) Fail("no bundle manifest");
    });

    Timed(span(BootPhase::UIRoot), [&] {
        const std::string name = Orn::AssetbundleMgr::ToLower("UI/UIRoot");
        for (const std::string& dependency : bundleManifest->GetAllDependencies(name))
            bundles.Load(dependency);
        const auto root = std::dynamic_pointer_cast<engine::Template>(
            bundles.Decode(name, "UIRoot", engine::Template::kTypeName));
        if (!root || !root->Instantiate()) Fail("no UI root");
    });

    Timed(span(BootPhase::HotFixPackage), [&] {
        const std::string name(Orn::Settings::HotFixName);
        const auto raw = std::dynamic_pointer_cast<engine::RawData>(
            bundles.Decode(Orn::AssetbundleMgr::ToLower(std::string(Orn::Settings::HoxFixBundleDir) + name),
                           name, engine::RawData::kTypeName));
        if (!raw) Fail("no hot-fix package");
        const std::vector<std::uint8_t> plain =
            Orn::MD5Utils::DecryptDES(raw->GetBytes(), Orn::ILRMgr::ILRKey);
        Orn::HotFixPackage::Contents contents =
            Orn::HotFixPackage::Open(plain, Orn::Ed25519PublicKeyFromHex(orn_build::kHotFixPublicKeyHex));
        engine::script::ChunkPackage package;
        package.chunks.reserve(contents.chunks.size());
        for (Orn::HotFixChunk& chunk : contents.chunks)
            package.chunks.push_back({std::move(chunk.name), std::move(chunk.bytes)});
        run.domain = std::make_unique<engine::script::Domain>();
        run.domain->LoadPackage(package);
    });

    Timed(span(BootPhase::Registrations), [&] {
        AppILRRegister().InitInterpreter(*run.domain);
        const Orn::ScriptValue off = false;
        run.domain->Invoke("OrnHot.CLog", "SetIsShowLog", std::span<const Orn::ScriptValue>(&off, 1));
        Orn::CLog::isShowLog = false;
        engine::Log::Info("是否启用调试:否(并且不显示日志)");
        preferences.SetInt("Reporter_msglog", 0);
        preferences.Save();
        if (!run.domain->FindType("OrnHot.Main") || !run.domain->FindMethod("OrnHot.Main", "Update", 1))
            Fail("the hot-fix package has no OrnHot.Main.Update");
        OrnApp::BindApplication(*run.domain);
    });

    // The guard's record is reset once Start has returned.
    Timed(span(BootPhase::BootGuard), [&] {
        guardRecord.SetInt(Orn::BootGuard::kFailuresKey, 0);
        guardRecord.Save(engine::FileDurability::Deferred);
    });

    Timed(run.save, [&] { preferences.Save(); });
    Timed(run.loaderThreads, [&] {
        const auto request =
            engine::Bundle::LoadFromFileAsync(bundles.location.at(Orn::Settings::PlatformName()));
        while (!request->IsDone()) engine::FrameLoop::Step(0);
        const std::shared_ptr<engine::Bundle> bundle = request->GetBundle();
        if (!bundle) Fail("the loader gave no manifest bundle: " + request->GetError());
        const auto asset =
            bundle->LoadAssetAsync(std::string(AssetBundles::AssetBundleManager::kManifestAssetName),
                                   engine::BundleManifest::kTypeName);
        while (!asset->IsDone()) engine::FrameLoop::Step(0);
        if (!asset->GetAsset()) Fail("the loader gave no bundle manifest");
        bundle->Unload(true);
    });
    database.reset();
    return run;
}

void Shutdown() {
    engine::World::Reset();
    AssetBundles::AssetBundleManager::Reset();
    engine::Device::Reset();
}

// ---- Report --------------------------------------------------------------------------------------

struct Column {
    std::vector<double> wall, cpu, frames;
    void Add(const Span& s) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
        frames.push_back(s.frames);
    }
    Span Median() const { return {::Median(wall), ::Median(cpu), ::Median(frames)}; }
};

void PrintRow(const char* name, const Span& boot, const std::optional<Span>& direct) {
    if (!direct) {
        std::printf("%-48s %10.0f %10.0f %7.0f %10s %10s %7s\n", name, boot.wall, boot.cpu, boot.frames, "",
                    "", "");
        return;
    }
    const std::string ratio = direct->wall > 0 ? fmt::format("{:.2f}x", boot.wall / direct->wall) : "-";
    std::printf("%-48s %10.0f %10.0f %7.0f %10.0f %10.0f %7s\n", name, boot.wall, boot.cpu, boot.frames,
                direct->wall, direct->cpu, ratio.c_str());
}

int Runs(int argc, char** argv) {
    int runs = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg.rfind("--runs=", 0) == 0) {
            runs = std::atoi(arg.c_str() + 7);
        } else {
            Fail("usage: orn_bench_boot [--runs N]");
        }
    }
    if (runs < 1) Fail("--runs must be at least 1");
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = Runs(argc, argv);
    engine::test::TempFolder work("bench-boot");
    const orn::test::DemoBuild demo = orn::test::BuildDemo(work.Path());
    orn::ServeOptions serve;
    serve.folder = demo.server;
    serve.port = 0;
    orn::DevServer server(serve);
    server.Start();
    const fs::path device = work / "device";

    std::ostringstream console;
    orn::PlayOptions cold = PlayOn(device, server.BaseUrl(), console);
    cold.package = demo.package;
    if (const orn::PlayResult r = orn::Play(cold); r.exitCode != 0 || !r.started)
        Fail("the cold boot failed: " + r.reason + "\n" + console.str());
    const std::size_t requestsAfterCold = server.Requests().size();

    // One of each first, so that the measured runs find the files in the page cache alike.
    WarmBoot(device, server.BaseUrl());
    Direct(device);
    Shutdown();

    std::array<Column, kPhases> boot, direct;
    Column play, bootBetween, bootInside, withoutBootOnly, directSum, save, loaderThreads;
    std::vector<double> frames;
    // Interleaved, so that a change of the machine's load touches both sides alike.
    for (int i = 0; i < runs; ++i) {
        const BootRun b = WarmBoot(device, server.BaseUrl());
        for (int p = 0; p < kPhases; ++p) boot[p].Add(b.phases[p]);
        Span inside;
        for (BootPhase row : kRows) inside += b.phases[static_cast<std::size_t>(row)];
        bootInside.Add(inside);
        const Span& whole = b.phases[static_cast<std::size_t>(BootPhase::Boot)];
        Span bootOnly;
        for (BootPhase step : kBootOnly) bootOnly += b.phases[static_cast<std::size_t>(step)];
        withoutBootOnly.Add(
            {whole.wall - bootOnly.wall, whole.cpu - bootOnly.cpu, whole.frames - bootOnly.frames});
        inside += bootOnly;
        bootBetween.Add({whole.wall - inside.wall, whole.cpu - inside.cpu, whole.frames - inside.frames});
        play.Add(b.play);
        frames.push_back(static_cast<double>(b.frames));

        DirectRun d = Direct(device);
        Span sum;
        for (BootPhase row : kRows) {
            direct[static_cast<std::size_t>(row)].Add(d.phases[static_cast<std::size_t>(row)]);
            sum += d.phases[static_cast<std::size_t>(row)];
        }
        directSum.Add(sum);
        save.Add(d.save);
        loaderThreads.Add(d.loaderThreads);
        d.domain.reset();
        Shutdown();
    }

    // Every measured boot was warm: after the cold boot only version records were asked for.
    for (std::size_t i = requestsAfterCold; i < server.Requests().size(); ++i)
        if (server.Requests()[i].path.rfind("/Version", 0) != 0)
            Fail("a warm boot fetched " + server.Requests()[i].path);
    server.Stop();

    std::printf("warm boot to the hot-fix Start, %d runs, medians in microseconds (cpu: main thread)\n",
                runs);
    std::printf("frames per boot: %.0f (no sleeping between frames)\n\n", Median(frames));
    std::printf("%-48s %10s %10s %7s %10s %10s %7s\n", "phase", "boot wall", "boot cpu", "frames",
                "direct wall", "direct cpu", "ratio");
    for (BootPhase row : kRows)
        PrintRow(PhaseName(row), boot[static_cast<std::size_t>(row)].Median(),
                 direct[static_cast<std::size_t>(row)].Median());
    for (BootPhase step : kBootOnly)
        PrintRow(PhaseName(step), boot[static_cast<std::size_t>(step)].Median(), std::nullopt);
    PrintRow("frames and set-up between the phases", bootBetween.Median(), std::nullopt);
    std::printf("\n");
    const Span total = boot[static_cast<std::size_t>(BootPhase::Boot)].Median();
    const Span directTotal = directSum.Median();
    PrintRow("total: first frame to Start", total, directTotal);
    PrintRow(PhaseName(BootPhase::HotFixStart),
             boot[static_cast<std::size_t>(BootPhase::HotFixStart)].Median(), std::nullopt);
    PrintRow("orn::Play call, all of it", play.Median(), std::nullopt);
    PrintRow("the phases with a direct counterpart", bootInside.Median(), directTotal);
    PrintRow("total without the boot-only steps", withoutBootOnly.Median(), directTotal);
    PrintRow("reference: one preferences save", save.Median(), std::nullopt);
    PrintRow("reference: bundle manifest via loader threads", loaderThreads.Median(), std::nullopt);
    const double ratio = total.wall / directTotal.wall;
    std::printf("\nratio boot / direct (wall): %.2fx  (goal <= 1.30x)  %s\n", ratio,
                ratio <= 1.3 ? "met" : "NOT met");
    const Span registrations = boot[static_cast<std::size_t>(BootPhase::Registrations)].Median();
    const Span directRegistrations = direct[static_cast<std::size_t>(BootPhase::Registrations)].Median();
    std::printf("%s\n",
                orn_bench::RatioLine("registrations", registrations.wall / directRegistrations.wall).c_str());
    std::printf("%s\n", orn_bench::RatioLine("warm_boot", ratio).c_str());
    return 0;
}
