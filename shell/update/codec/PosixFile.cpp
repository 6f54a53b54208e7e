/*
 * Reads a file through a raw descriptor that lives exactly as long as its InputFile, turning
 * system errors into exceptions.
 */
#include "shell/update/codec/detail/PosixFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace Orn::detail {
namespace {

[[noreturn]] void ThrowFileError(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path)
    : path(path), fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // Throwing from the constructor means the destructor never runs, so close is not called with
    // -1.
    if (fd < 0) ThrowFileError("Could not open file for reading", path, errno);
}

InputFile::~InputFile() {
    ::close(fd);
}

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A signal that arrives before any data yields EINTR; the read is simply repeated.
        if (errno != EINTR) ThrowFileError("Could not read file", path, errno);
    }
}

}  // namespace Orn::detail
