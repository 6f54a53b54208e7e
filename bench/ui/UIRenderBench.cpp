// Time to draw the update screen (dialog open, bar half full, Chinese texts) into a 1080 x 1920
// picture, and the same with the text left out, to show what text shaping costs.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/support/Ratios.h"
#include "engine/app/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectNode.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/update/texts/VerCheckLang.h"

namespace {

namespace fs = std::filesystem;

engine::ui::Canvas* BuildScreen() {
    // The static initialiser runs once, on the first call, so both benchmarks draw the same canvas
    // and either can run alone under a filter. Each calls this before its timed loop, which keeps
    // the set-up out of the measurement.
    static engine::ui::Canvas* canvas = [] {
        const fs::path root = fs::temp_directory_path() / "orn-bench-ui-device";
        // The copy below has no overwrite option and fails on files that already exist, so a
        // folder left by an earlier run has to go first.
        fs::remove_all(root);
        const fs::path resources = root / "package" / "Resources";
        fs::create_directories(resources);
        fs::copy(fs::path(ORN_SOURCE_DIR) / "shell/update/resources/VersionCheck", resources / "VersionCheck",
                 fs::copy_options::recursive);
        engine::Device::Open(root);
        engine::SceneObject* host = engine::SceneObject::Create("UICanvas");
        host->AddComponent<engine::ui::RectNode>();
        host->AddComponent<engine::ui::CanvasScaler>();
        auto* c = host->AddComponent<engine::ui::Canvas>();
        c->SetScreenSize({1080, 1920});
        Orn::VersionCheckUI* screen = Orn::VersionCheckUI::Create(&host->GetNode());
        // Half matches the text below, as 37 of 74 is exactly 0.5.
        screen->sliderProg->SetValue(0.5f);
        screen->txtInfo->SetText("正在更新资源 37/74 速度:1.62M/秒");
        screen->txtVersion->SetText("1.4.0.12");
        screen->Confirm({}, {}, "有资源需要下载,大小48.20M,\n现在是否开始下载？", "资源下载", false);
        return c;
    }();
    return canvas;
}

void BM_UpdateScreen1080x1920(benchmark::State& state) {
    engine::ui::Canvas* canvas = BuildScreen();
    for (auto _ : state) {
        engine::render::Picture picture = engine::render::RenderCanvas(*canvas);
        // The pixels are not used afterwards, so this keeps the compiler from dropping the work
        // that produced them.
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    state.SetLabel("per picture");
}
BENCHMARK(BM_UpdateScreen1080x1920)->Unit(benchmark::kMillisecond);

void BM_UpdateScreenWithoutText(benchmark::State& state) {
    engine::ui::Canvas* canvas = BuildScreen();
    engine::render::RenderOptions options;
    // This is the one difference from the benchmark above; any other change to the options here
    // would end up in the text ratio as well.
    options.drawText = false;
    for (auto _ : state) {
        engine::render::Picture picture = engine::render::RenderCanvas(*canvas, options);
        benchmark::DoNotOptimize(picture.rgba.data());
    }
}
BENCHMARK(BM_UpdateScreenWithoutText)->Unit(benchmark::kMillisecond);

}  // namespace

// The screen with its texts over the same screen without them: what text costs.
int main(int argc, char** argv) {
    // The strings repeat the names of the registered functions, so renaming a benchmark means
    // changing them here too. As an example, 12 ms with text over 4 ms without gives a ratio of 3.
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"text", "BM_UpdateScreen1080x1920", "BM_UpdateScreenWithoutText", "real"},
        });
}
