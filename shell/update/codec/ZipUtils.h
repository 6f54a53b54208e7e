#pragma once
// zlib streams (RFC 1950) of configuration data. Stateless; may run on any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace Orn {

// A zlib stream that cannot be inflated: wrong header, corrupt deflate data, wrong Adler-32
// trailer, or input that ends before the stream does.
class CompressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream that inflates to more bytes than the caller allowed. Decompression stops as soon as the
// limit is passed, so a small hostile stream cannot take more memory than the limit.
class DecompressLimitError : public CompressionError {
public:
    explicit DecompressLimitError(std::size_t limit);
    std::size_t Limit() const { return limit; }

private:
    std::size_t limit;
};

class ZipUtils {
public:
    // What the forms without a limit allow: far above any configuration data, far below what would
    // exhaust a device.
    static constexpr std::size_t kDefaultOutputLimit = std::size_t{256} << 20;

    // A zlib stream at level 9 (it starts with 0x78 0xDA).
    static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> content);
    // The inflated bytes of the zlib stream in `content`; empty input gives empty output.
    // Bytes after the end of the stream are ignored. Raises CompressionError (DecompressLimitError
    // past kDefaultOutputLimit bytes of output); no partial output.
    static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> content);
    // As above for the `count` bytes from `offset`; std::out_of_range when they lie outside `content`.
    static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> content, std::size_t offset,
                                                std::size_t count);
    // As above with the caller's limit on the output: exactly `outputLimit` bytes are allowed, one
    // more raises DecompressLimitError. The result is built in the returned vector itself, which
    // never grows past the limit.
    static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> content, std::size_t offset,
                                                std::size_t count, std::size_t outputLimit);
};

}  // namespace Orn
