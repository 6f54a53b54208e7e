/*
 * Runs the program's benchmarks through a reporter that passes everything on to the normal display
 * and also stores each benchmark's figures in a map. Once the run has returned, each requested
 * ratio is looked up in that map by name and metric, so the map must be full before the first
 * lookup. A failed lookup drops that one ratio, and the others still print in the order given.
 */
#include "bench/support/Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace orn_bench {
namespace {

struct Figures {
    double real = 0;
    double cpu = 0;
    std::map<std::string, double> counters;
    bool fromMedian = false;
};

// The usual display (format and colours as the command line asks), with every run's figures kept
// for the ratios.
class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    // The display is chosen from the parsed flags, so a reporter must be made after
    // benchmark::Initialize.
    CollectingReporter() : display(benchmark::CreateDefaultDisplayReporter()) {}
    bool ReportContext(const Context& context) override { return display->ReportContext(context); }
    void Finalize() override { display->Finalize(); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate;
            if (median && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Figures& f = figures[name];
            // A single run stands until the repetitions' median arrives, which then stays.
            if (f.fromMedian && !median) continue;
            // Adjusted times are per iteration in the benchmark's own unit, which is not stored.
            // Both sides of a ratio therefore need the same Unit: 2 microseconds over 500
            // nanoseconds would divide as 2 / 500.
            f.real = run.GetAdjustedRealTime();
            f.cpu = run.GetAdjustedCPUTime();
            // Drops counters that the replaced run had and this one lacks.
            f.counters.clear();
            for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
            f.fromMedian = median;
        }
        display->ReportRuns(runs);
    }
    std::unique_ptr<benchmark::BenchmarkReporter> display;
    std::map<std::string, Figures> figures;
};

// Returns false and leaves `out` unchanged when the benchmark or the counter is absent.
bool Value(const std::map<std::string, Figures>& figures, const std::string& name, const std::string& metric,
           double& out) {
    const auto it = figures.find(name);
    if (it == figures.end()) return false;
    if (metric == "real") {
        out = it->second.real;
    } else if (metric == "cpu") {
        out = it->second.cpu;
    } else {
        const auto c = it->second.counters.find(metric);
        if (c == it->second.counters.end()) return false;
        out = c->second;
    }
    return true;
}

}  // namespace

std::string RatioLine(const std::string& name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, " %.3fx", value);
    return "ratio " + name + text;
}

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, void (*before_ratios)()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (before_ratios) before_ratios();
    std::fflush(stdout);
    for (const Ratio& r : ratios) {
        double top = 0, bottom = 1;
        if (!Value(reporter.figures, r.numerator, r.metric, top)) continue;
        if (!r.minus.empty()) {
            double fixed = 0;
            if (!Value(reporter.figures, r.minus, r.metric, fixed)) continue;
            top -= fixed;
        }
        // With no denominator, bottom stays 1. A figure of 9 with 3 taken off and a baseline of 2
        // prints 3.000x.
        if (!r.denominator.empty() && !Value(reporter.figures, r.denominator, r.metric, bottom)) continue;
        if (bottom == 0) continue;
        std::printf("%s\n", RatioLine(r.name, top / bottom).c_str());
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

}  // namespace orn_bench
