#include "engine/core/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int error) {
    throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(error));
}

template <class Buffer>
Buffer ReadInto(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail(path, errno);
    // Opening a folder succeeds; reading it fails later with a less telling error, and a pipe or a
    // device could block or never end.
    if (S_ISDIR(info.st_mode)) Fail(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("cannot read " + path.string() + ": not a regular file");

    Buffer bytes;
    // The size is only a hint: the file may change while it is read, so read until the end.
    std::size_t used = 0;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(path, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
    return ReadInto<std::string>(path);
}

std::vector<std::uint8_t> ReadWholeFileBytes(const std::filesystem::path& path) {
    return ReadInto<std::vector<std::uint8_t>>(path);
}

}  // namespace engine
