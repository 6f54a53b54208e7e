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

class ZipUtils {
public:
    // A zlib stream at level 9 (it starts with 0x78 0xDA).
    static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> content);
    // The inflated bytes of the zlib stream in `content`; empty input gives empty output.
    // Bytes after the end of the stream are ignored. Raises CompressionError; no partial output.
    static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> content);
    // As above for the `count` bytes from `offset`; std::out_of_range when they lie outside `content`.
    static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> content, std::size_t offset,
                                                std::size_t count);
};

}  // namespace Orn
