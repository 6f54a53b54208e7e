#pragma once
// Internal to engine/bundle: read-only access to a ZIP archive, held in memory or read from its
// file. Each reader has its own libzip handle, so several threads may read one archive at once,
// each through its own reader. Throws std::runtime_error with libzip's reason.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace engine::detail {

using Bytes = std::vector<std::uint8_t>;

// Which file an archive was read from, to tell later whether the same file is still there.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

class ZipReader {
public:
    // Over bytes in memory; `label` names the archive in messages. Checks the local headers
    // against the directory.
    ZipReader(std::shared_ptr<const Bytes> bytes, std::string label);
    // Over the file at `path`, which stays open as long as the reader. Without `expected` the
    // local headers are checked against the directory; with it the file must still be the one
    // that was checked (same file, size and modification time), else the reader is refused with
    // an error saying that the file changed or went away.
    static std::unique_ptr<ZipReader> OpenFile(const std::string& path, std::string label,
                                               const FileIdentity* expected = nullptr);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool Has(std::string_view entry) const;
    // The file's identity when it was opened (all zero for an archive in memory).
    const FileIdentity& Identity() const { return identity; }
    // Throws when the entry is missing or cannot be inflated.
    Bytes Read(std::string_view entry) const;

private:
    explicit ZipReader(std::string label);

    std::shared_ptr<const Bytes> bytes;  // empty for a file
    std::string label;
    std::uint64_t archiveSize = 0;
    FileIdentity identity;
    zip* archive = nullptr;
};

}  // namespace engine::detail
