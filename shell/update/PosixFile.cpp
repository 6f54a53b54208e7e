/*
 * Reads files and replaces them whole through raw POSIX descriptors, turning failures into
 * filesystem_error. A writer fills a randomly named file beside the target through Write, and
 * Commit flushes, closes and renames it over the target. Without a Commit the destructor removes
 * the temporary file and the target stays as it was.
 */
#include "shell/update/detail/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace Orn::Detail {
namespace {

[[noreturn]] void ThrowFileError(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::filesystem::path TempNameFor(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // A dot, 16 hex digits, ".tmp" and the terminator take 22 of the 24 bytes. Appending to the
    // target's own path keeps both names in one directory, so the rename stays within it.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    std::filesystem::path temp = target;
    temp += suffix;
    return temp;
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path)
    : path(path), fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd < 0) ThrowFileError("Could not open file for reading", path, errno);
}

InputFile::~InputFile() {
    ::close(fd);
}

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t size) {
    // May return fewer bytes than asked, and 0 at the end of the file; a read interrupted by a
    // signal is repeated.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) ThrowFileError("Could not read file", path, errno);
    }
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target) : target(target), fd(-1) {
    // O_EXCL with a random name: never reuse a file someone else is writing.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = TempNameFor(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) ThrowFileError("Could not create file", target, errno);
    }
    if (fd < 0) ThrowFileError("Could not create file", target, EEXIST);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temp.c_str());
    }
}

void AtomicFileWriter::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Could not write file", target, errno);
        }
        // write may take part of the data: of 10 bytes with 4 taken, the next round offers the
        // last 6.
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

void AtomicFileWriter::Commit() {
    // The data must be on disk before the rename, or a crash could leave the new name on old blocks.
    if (::fsync(fd) != 0) ThrowFileError("Could not write file", target, errno);
    const int closed = ::close(fd);
    const int closeError = errno;
    // Cleared before anything below can throw, so the destructor does not close the descriptor a
    // second time.
    fd = -1;
    if (closed != 0) {
        ::unlink(temp.c_str());
        ThrowFileError("Could not write file", target, closeError);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        ThrowFileError("Could not replace file", target, renameError);
    }
}

}  // namespace Orn::Detail
