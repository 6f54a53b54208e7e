/*
 * Turns text, hex digits, seeded random data and file contents into Bytes, the form the tests hand
 * to the code they check, and turns results back into hex. Files live in a TempDir. To compare
 * with an outside tool, a test first asks one of the Have functions, then builds a command with
 * paths passed through Quote and gives it to RunCommand.
 */
#pragma once
// Files, hex and command-line helpers shared by the digest, cipher and compression tests.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/WholeFile.h"
#include "tests/support/files/TempFolder.h"

namespace Orn::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string Hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so 0x0A becomes "0a" and each byte takes two digits.
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}
template <typename Container>
std::string Hex(const Container& bytes) {
    return Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Reads two digits at a time, so "e4b8" gives the bytes e4 and b8. An odd last digit is dropped,
// and a pair that does not start with a number makes std::stoi throw.
inline Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on each platform and a
// failure can be repeated.
inline Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    return engine::ReadWholeFileBytes(path);
}

// A fresh directory, removed with its content.
class TempDir : public engine::test::TempFolder {
public:
    TempDir() : TempFolder("digest") {}
    // Counts files and folders directly inside, not in subfolders, which is enough to notice a
    // leftover temporary.
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(Path()),
                                                      std::filesystem::directory_iterator()));
    }
};

// Standard output of a shell command, or none when it fails.
inline std::optional<std::string> RunCommand(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    // A non-zero exit status discards the output already read, so partial text is not taken for a
    // result.
    if (::pclose(pipe) != 0) return std::nullopt;
    return output;
}

inline bool Have(const std::string& tool) {
    return std::system((tool + " >/dev/null 2>&1").c_str()) == 0;
}
inline bool HaveOpenssl() {
    return Have("openssl version");
}
inline bool HavePython() {
    // Imports zlib as well, because an interpreter can be built without that module.
    return Have("python3 -c 'import zlib'");
}

inline std::string Quote(const std::filesystem::path& path) {
    // Appends rather than "'" + text: GCC 12 at -O3 raises a false -Wrestrict on that form.
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

}  // namespace Orn::test
