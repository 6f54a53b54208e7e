// Digest, cipher and compression throughput, each next to the same work done by a reference tool on
// the same bytes: `openssl dgst`, `openssl enc` and Python's zlib. compare.sh prints the ratios.
//
// The reference tools run as subprocesses. The openssl timings include process start-up (a few
// milliseconds against seconds of work); the Python script times only its zlib call and reports it,
// which the benchmark takes as manual time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/Ratios.h"
#include "orn/BuildSettings.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/ZipUtils.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = 1u << 20;

// Only whole 8-byte words are filled, so when the size is not a multiple of 8 the last bytes keep
// the vector's initial zeros. A given seed yields the same bytes in every run, because the
// standard fixes the output of mt19937_64.
Bytes RandomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        // Least significant byte first, by shifts, so the result does not depend on the machine's
        // byte order: 0x1122334455667788 is stored as 88 77 66 55 44 33 22 11.
        for (int b = 0; b < 8; ++b)
            bytes[i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return bytes;
}

// A third of each: text of a small vocabulary (like table dumps), random bytes, zeros.
Bytes MixedContent(std::size_t size) {
    static const char* const kWords[] = {
        "item", "name", "price", "level", "skill", "reward", "quest", "INTEGER", "TEXT",
        "REAL", "NULL", "0",     "1",     "100",   "2500",   "hero",  "sword",   "\xE7\x83\xAD\xE6\x9B\xB4",
        "|",    ",",    "\n",    "id",    "desc",  "icon"};
    // For 64 MiB a third is 22369621 bytes; the division drops one byte, so the zeros at the end
    // come to 22369622.
    const std::size_t third = size / 3;
    Bytes bytes;
    bytes.reserve(size);
    std::mt19937 random(5);
    while (bytes.size() < third) {
        const std::string word = kWords[random() % std::size(kWords)];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(random() % 4 == 0 ? ',' : ' ');
        if (random() % 5 == 0) {
            const std::string number = std::to_string(random() % 100000);
            bytes.insert(bytes.end(), number.begin(), number.end());
        }
    }
    // The loop can run past the third in the middle of a word or number, so the surplus is cut to
    // keep the three parts at their planned sizes.
    bytes.resize(third);
    const Bytes noise = RandomBytes(third, 6);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    bytes.resize(size, 0);
    return bytes;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}

// Runs the command through the shell and returns its standard output. The pipe is read to its end
// before pclose waits for the child, so a child with a lot of output cannot block. A nonzero exit
// status becomes an exception, so a failed tool is not counted as a fast one.
std::string Output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string text;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return text;
}

// Inputs live in one scratch directory for the whole run, so every pair reads the same warm file.
class Scratch {
public:
    // The static is built on the first call and destroyed at normal exit. Benchmarks call this
    // ahead of their timed loop, so whichever runs first pays for creating the inputs without it
    // showing in its time.
    static Scratch& Get() {
        static Scratch scratch;
        return scratch;
    }
    fs::path dir;
    fs::path md5Input, desInput, mixedInput, mixedPacked;
    Bytes desBytes, mixedBytes, mixedPackedBytes;

private:
    Scratch() {
        // mkdtemp replaces the six X characters in place with a unique suffix, so the pattern must
        // be writable and dir can be set only after the call.
        std::string pattern = (fs::temp_directory_path() / "orn-bench-crypto-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        md5Input = dir / "md5.bin";
        WriteFile(md5Input, RandomBytes(256 * kMiB, 1));
        desInput = dir / "des.bin";
        desBytes = RandomBytes(64 * kMiB, 2);
        WriteFile(desInput, desBytes);
        mixedInput = dir / "mixed.bin";
        mixedBytes = MixedContent(64 * kMiB);
        WriteFile(mixedInput, mixedBytes);
        mixedPacked = dir / "mixed.z";
        // The same packed bytes go to our Decompress from memory and to Python's zlib.decompress
        // from the file, so Compress has to produce a stream in zlib format for the comparison to
        // work.
        mixedPackedBytes = Orn::ZipUtils::Compress(mixedBytes);
        WriteFile(mixedPacked, mixedPackedBytes);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

bool Have(const char* command) {
    return std::system(command) == 0;
}

void SetBytes(benchmark::State& state, std::size_t size) {
    // The size is the unpacked amount per iteration, for decompression too: three passes over 64
    // MiB report 201326592 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// --- MD5 of 256 MiB ------------------------------------------------------------------------------

void BM_MD5File(benchmark::State& state) {
    auto& s = Scratch::Get();
    for (auto _ : state) benchmark::DoNotOptimize(Orn::MD5Utils::MD5File(s.md5Input));
    SetBytes(state, 256 * kMiB);
}
BENCHMARK(BM_MD5File)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_OpensslDgstMd5(benchmark::State& state) {
    auto& s = Scratch::Get();
    if (!Have("openssl version >/dev/null 2>&1")) return state.SkipWithError("openssl not installed");
    const std::string expected = Orn::MD5Utils::MD5File(s.md5Input);
    for (auto _ : state) {
        const std::string out = Output("openssl dgst -md5 -r '" + s.md5Input.string() + "'");
        // With -r openssl prints the digest first and the file name after it, so the first 32
        // characters are the hex digest to compare.
        if (out.compare(0, 32, expected) != 0) return state.SkipWithError("digests differ");
    }
    SetBytes(state, 256 * kMiB);
}
// The hashing happens in a child process, whose CPU time does not show in this process's CPU
// clock, so wall time is the one to use.
BENCHMARK(BM_OpensslDgstMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// --- DES-CBC of 64 MiB -----------------------------------------------------------------------------

constexpr std::int32_t kKey = 20240601;

// Turns kKey plus the build constant into the 16 hex digits for openssl's -K. The addition is
// unsigned so that overflow wraps instead of being undefined, then the first eight decimal
// characters are taken as bytes: a sum of 1234567890 gives "12345678" and then 3132333435363738.
// The sum needs at least eight characters, because Hex reads eight bytes.
std::string KeyHex() {
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(kKey) +
                                               static_cast<std::uint32_t>(orn_build::kDesKeyConstant));
    const std::string text = std::to_string(sum).substr(0, 8);
    return Hex(reinterpret_cast<const std::uint8_t*>(text.data()), 8);
}

void BM_EncryptDESFile(benchmark::State& state) {
    auto& s = Scratch::Get();
    for (auto _ : state) Orn::MD5Utils::EncryptDESFile(s.desInput, s.dir / "des.ours", kKey);
    SetBytes(state, 64 * kMiB);
}
BENCHMARK(BM_EncryptDESFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_EncryptDESBytes(benchmark::State& state) {
    auto& s = Scratch::Get();
    for (auto _ : state) benchmark::DoNotOptimize(Orn::MD5Utils::EncryptDES(s.desBytes, kKey));
    SetBytes(state, 64 * kMiB);
}
BENCHMARK(BM_EncryptDESBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_OpensslEncDes(benchmark::State& state) {
    auto& s = Scratch::Get();
    if (!Have("openssl version >/dev/null 2>&1")) return state.SkipWithError("openssl not installed");
    // Single DES sits in OpenSSL 3's legacy provider, and naming a provider stops the default one
    // from loading by itself, so both are listed. Giving -K and -iv directly skips password-based
    // key derivation and the salt header.
    const std::string command = "openssl enc -des-cbc -provider legacy -provider default -K " + KeyHex() +
                                " -iv " + Hex(orn_build::kDesIv.data(), 8) + " -in '" + s.desInput.string() +
                                "' -out '" + (s.dir / "des.cli").string() + "'";
    for (auto _ : state) Output(command);
    SetBytes(state, 64 * kMiB);
}
BENCHMARK(BM_OpensslEncDes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// --- zlib level 9 of 64 MiB mixed content ---------------------------------------------------------

void BM_Compress(benchmark::State& state) {
    auto& s = Scratch::Get();
    for (auto _ : state) benchmark::DoNotOptimize(Orn::ZipUtils::Compress(s.mixedBytes));
    SetBytes(state, 64 * kMiB);
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Decompress(benchmark::State& state) {
    auto& s = Scratch::Get();
    for (auto _ : state) benchmark::DoNotOptimize(Orn::ZipUtils::Decompress(s.mixedPackedBytes));
    SetBytes(state, 64 * kMiB);
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Python times its own zlib call with perf_counter and prints the seconds; nothing else is counted.
void PythonZlib(benchmark::State& state, const char* expression, const fs::path& input) {
    if (!Have("python3 -c 'import zlib' >/dev/null 2>&1"))
        return state.SkipWithError("python3 not installed");
    // The expression is pasted into a Python program inside shell double quotes, so it must not
    // contain double quotes itself. It works on d, the file's content, which is read before the
    // clock starts. The path follows as sys.argv[1].
    const std::string command = std::string(
                                    "python3 -c \"import sys,time,zlib\n"
                                    "d=open(sys.argv[1],'rb').read()\n"
                                    "t=time.perf_counter()\n"
                                    "r=") +
                                expression +
                                "\n"
                                "print(time.perf_counter()-t)\" '" +
                                input.string() + "'";
    // stod reads the printed seconds and ignores the trailing newline; text that is not a number
    // throws. The value counts because both callers are registered with UseManualTime.
    for (auto _ : state) state.SetIterationTime(std::stod(Output(command)));
    SetBytes(state, 64 * kMiB);
}

void BM_PythonZlibCompress(benchmark::State& state) {
    PythonZlib(state, "zlib.compress(d,9)", Scratch::Get().mixedInput);
}
BENCHMARK(BM_PythonZlibCompress)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PythonZlibDecompress(benchmark::State& state) {
    PythonZlib(state, "zlib.decompress(d)", Scratch::Get().mixedPacked);
}
BENCHMARK(BM_PythonZlibDecompress)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

// Our time over the reference tool's (below 1: faster than the tool).
int main(int argc, char** argv) {
    // Both DES rows share one openssl run as reference, which reads and writes files; des_bytes
    // therefore compares work done purely in memory with work that includes file access.
    return orn_bench::RunWithRatios(argc, argv,
                                    {
                                        {"md5_file", "BM_MD5File", "BM_OpensslDgstMd5", "real"},
                                        {"des_file", "BM_EncryptDESFile", "BM_OpensslEncDes", "real"},
                                        {"des_bytes", "BM_EncryptDESBytes", "BM_OpensslEncDes", "real"},
                                        {"compress", "BM_Compress", "BM_PythonZlibCompress", "real"},
                                        {"decompress", "BM_Decompress", "BM_PythonZlibDecompress", "real"},
                                    });
}
