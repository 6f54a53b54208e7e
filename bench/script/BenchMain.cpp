// Runs the benchmarks, then prints every paired benchmark's ratio (ours / baseline) as the last
// lines: `ratio <case> <value>x`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gathers the `ratio` counters while the console output goes on as usual, so that main can print
// them together once the last run is over.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("ratio");
            // Repetitions also yield aggregate runs such as the mean; those are skipped, as are
            // benchmarks without a `ratio` counter.
            if (it == run.counters.end() || run.run_type != Run::RT_Iteration) continue;
            std::string name = run.benchmark_name();
            // The longer prefix is tried first because it also begins with the shorter one:
            // `BM_PairedSurface/tween_start` becomes `tween_start`, where `BM_Paired` would leave
            // `Surface/tween_start`.
            for (const char* prefix : {"BM_PairedSurface/", "BM_Paired"})
                if (name.rfind(prefix, 0) == 0) {
                    name = name.substr(std::string(prefix).size());
                    break;
                }
            ratios.emplace_back(name, it->second.value);
        }
    }
    // Kept in report order; a repeated benchmark adds one entry per repetition.
    std::vector<std::pair<std::string, double>> ratios;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    std::printf("\n");  // after the console reporter's colour codes
    for (const auto& [name, value] : reporter.ratios) std::printf("ratio %s %.3fx\n", name.c_str(), value);
    return 0;
}
