#pragma once
// Files for the streaming digests and ciphers. Failures raise std::filesystem::filesystem_error
// carrying the path and the system's error text.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Orn::Detail {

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

// Writes to a temporary file next to the target and renames it over the target on Commit, after
// the data reached the disk. Destroyed without Commit, it removes the temporary file, so a failure
// never leaves a partly written file under the target's name.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(const std::uint8_t* data, std::size_t size);
    void Commit();

private:
    std::filesystem::path target;
    std::filesystem::path temp;
    int fd;
};

}  // namespace Orn::Detail
