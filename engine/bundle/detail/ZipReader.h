#pragma once
// Internal to engine/bundle: read-only access to a ZIP archive held in memory. Each reader has its
// own libzip handle over shared immutable bytes, so several threads may read one bundle at once,
// each through its own reader. Throws std::runtime_error with libzip's reason.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace engine::detail {

using Bytes = std::vector<std::uint8_t>;

class ZipReader {
public:
    // `label` names the archive in messages.
    ZipReader(std::shared_ptr<const Bytes> bytes, std::string label);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool Has(std::string_view entry) const;
    // Throws when the entry is missing or cannot be inflated.
    Bytes Read(std::string_view entry) const;

private:
    std::shared_ptr<const Bytes> bytes;
    std::string label;
    zip* archive = nullptr;
};

Bytes ReadFileBytes(const std::string& path);  // throws std::runtime_error naming the file

}  // namespace engine::detail
