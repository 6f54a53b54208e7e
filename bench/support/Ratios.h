#pragma once
// The goal ratios of a benchmark program, printed as its last lines, one per case:
//
//   ratio <case> <value>x
//
// so that scripts and people find them in the same place in every program. Each ratio divides a
// figure of one benchmark by the same figure of another of the same run (its baseline); with
// --benchmark_repetitions the medians are used. A ratio whose benchmarks did not run (filtered
// out, or skipped with an error) prints no line.
#include <string>
#include <vector>

namespace orn_bench {

struct Ratio {
    std::string name;  // the case: one word, no spaces
    // Benchmark names are the function's name and its arguments ("BM_Frame/10000"), without the
    // options that the console adds ("/min_time:3.000", "/real_time").
    std::string numerator;
    std::string denominator;  // the baseline's name; empty: the numerator's figure is the ratio
    // "real" or "cpu" time per iteration, or the name of a user counter.
    std::string metric = "real";
    // Taken off the numerator's figure first (a frame's fixed cost that is not the case's work).
    std::string minus = {};
};

// One printed ratio line's text, without the newline.
std::string RatioLine(const std::string& name, double value);

// benchmark::Initialize, the benchmarks named on the command line (display as usual,
// --benchmark_out as usual), then `before_ratios` (extra lines the program prints), then the
// ratio lines, then benchmark::Shutdown. Returns the process's exit status.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, void (*before_ratios)() = nullptr);

}  // namespace orn_bench
