// Reading and writing a 10,000-entry manifest, each beside a naive baseline in the same run: a reader
// that only splits lines and fields into strings, and a writer that streams fields to an ofstream.
// The manifest's own work on top of the baseline is number parsing, name checks, the ordered map and,
// for the file, the flush to disk and the atomic rename.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/Ratios.h"
#include "shell/update/ABResInfo.h"
#include "shell/update/ManifestFile.h"

namespace {

constexpr int kEntries = 10'000;

const std::string& ManifestText() {
    static const std::string text = [] {
        std::string out = "1234|build-2024.06\n";
        for (int i = 0; i < kEntries; ++i) {
            out +=
                fmt::format("assets/ui/atlas_{:05}.ab|{:032x}|{}|{}|{}\n", i, 0x9e3779b97f4a7c15ull * (i + 1),
                            1000 + i * 7919 % 4'000'000, i % 3 == 0 ? "True" : "False", 1200 + i % 34);
        }
        return out;
    }();
    return text;
}

std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() / fmt::format("orn_bench_{}_{}", ::getpid(), name);
}

void BM_ManifestRead(benchmark::State& state) {
    const std::string& text = ManifestText();
    for (auto _ : state) {
        Orn::ABResInfo info(text, false);
        benchmark::DoNotOptimize(info.dicFileInfo.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ManifestRead)->Unit(benchmark::kMicrosecond);

void BM_NaiveSplitRead(benchmark::State& state) {
    const std::string& text = ManifestText();
    for (auto _ : state) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            std::string field;
            while (std::getline(parts, field, '|')) fields.push_back(field);
            rows.push_back(std::move(fields));
        }
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NaiveSplitRead)->Unit(benchmark::kMicrosecond);

void BM_ManifestText(benchmark::State& state) {
    const Orn::ABResInfo info(ManifestText(), false);
    for (auto _ : state) {
        std::string text = info.GetFileText(info.Version);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ManifestText)->Unit(benchmark::kMicrosecond);

void BM_ManifestSave(benchmark::State& state) {
    const Orn::ABResInfo info(ManifestText(), false);
    const auto file = BenchFile("save.txt");
    for (auto _ : state) Orn::SaveManifest(file, info, true);
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ManifestSave)->Unit(benchmark::kMicrosecond);

void BM_NaiveOfstreamWrite(benchmark::State& state) {
    const Orn::ABResInfo info(ManifestText(), false);
    // The baseline gets plain structs, as a minimal writer would hold them.
    std::vector<Orn::ABResFile> rows;
    for (const auto& entry : info.dicFileInfo) rows.push_back(*entry);
    const auto file = BenchFile("naive.txt");
    for (auto _ : state) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << info.Version << '|' << info.VersionData << '\n';
        for (const auto& row : rows) {
            out << row.File << '|' << row.MD5 << '|' << row.Size << '|'
                << (row.isStreaming ? "True" : "False") << '|' << row.Version << '\n';
        }
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_NaiveOfstreamWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

// The manifest over the naive reader and writer.
int main(int argc, char** argv) {
    return orn_bench::RunWithRatios(argc, argv,
                                    {
                                        {"read", "BM_ManifestRead", "BM_NaiveSplitRead", "cpu"},
                                        {"text", "BM_ManifestText", "BM_NaiveOfstreamWrite", "cpu"},
                                        {"save", "BM_ManifestSave", "BM_NaiveOfstreamWrite", "real"},
                                    });
}
