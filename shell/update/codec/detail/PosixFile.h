#pragma once
// Reading files for the streaming digests and ciphers. Failures raise
// std::filesystem::filesystem_error carrying the path and the system's error text. Their output goes
// through engine::AtomicFileWriter.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Orn::detail {

class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to `size` bytes; 0 only at the end of the file.
    std::size_t Read(std::uint8_t* buffer, std::size_t size);

private:
    std::filesystem::path path;
    int fd;
};

}  // namespace Orn::detail
