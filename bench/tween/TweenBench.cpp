// 1,000 running tweens per frame against a plain loop that evaluates the same easings and writes the
// same fields: the cost of the tween engine's bookkeeping (pooled slots, handles, setter calls).
// The tween case also reports heap allocations per frame, which must be 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/tasks/AllocationCounter.h"

#include "bench/support/Ratios.h"
#include "engine/tween/Tweens.h"

namespace {

constexpr int kTweens = 1000;
constexpr float kFrame = 1.0f / 60.0f;
// Long enough that no tween ends while the benchmark runs.
constexpr float kDuration = 1.0e6f;

engine::tween::Ease EaseOf(int i) {
    return static_cast<engine::tween::Ease>(i % (static_cast<int>(engine::tween::Ease::InOutBack) + 1));
}

void BM_TweenEngine(benchmark::State& state) {
    std::vector<float> fields(kTweens, 0.0f);
    engine::tween::Tweens::KillAll();
    engine::tween::Tweens::Reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        float* field = &fields[static_cast<std::size_t>(i)];
        engine::tween::Tweens::To([field] { return *field; }, [field](float v) { *field = v; }, 100.0f + i,
                                  kDuration)
            .SetEase(EaseOf(i));
    }
    engine::tween::Tweens::Update(kFrame);  // warm up
    const std::uint64_t before = bench::Allocations();
    for (auto _ : state) {
        engine::tween::Tweens::Update(kFrame);
        benchmark::DoNotOptimize(fields.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs/frame"] =
        static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
    state.counters["tweens"] = static_cast<double>(engine::tween::Tweens::ActiveCount());
    engine::tween::Tweens::KillAll();
}
BENCHMARK(BM_TweenEngine);

// The same arithmetic written by hand: start, end, elapsed, duration and easing per value.
void BM_PlainLoop(benchmark::State& state) {
    struct Plain {
        float start, end, elapsed, duration;
        engine::tween::Ease ease;
        float* field;
    };
    std::vector<float> fields(kTweens, 0.0f);
    std::vector<Plain> items;
    for (int i = 0; i < kTweens; ++i)
        items.push_back({0.0f, 100.0f + i, 0.0f, kDuration, EaseOf(i), &fields[static_cast<std::size_t>(i)]});
    for (auto _ : state) {
        for (Plain& p : items) {
            p.elapsed += kFrame;
            const float t = engine::tween::Evaluate(p.ease, p.elapsed / p.duration);
            *p.field = p.start + (p.end - p.start) * t;
        }
        benchmark::DoNotOptimize(fields.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop);

}  // namespace

// The tween engine over the plain loop.
int main(int argc, char** argv) {
    return orn_bench::RunWithRatios(argc, argv,
                                    {
                                        {"tweens", "BM_TweenEngine", "BM_PlainLoop", "cpu"},
                                    });
}
