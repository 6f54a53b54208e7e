#include "shell/update/ManifestFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Orn {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, std::string_view what, int error) {
    throw std::runtime_error(
        fmt::format("cannot write manifest \"{}\": {}: {}", file.string(), what, std::strerror(error)));
}

// Owns a descriptor so that it is closed on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }
    // Closing reports errors of delayed writes on some file systems, so it is checked.
    int Close() {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }

private:
    int fd;
};

void WriteAll(int fd, std::string_view text, const std::filesystem::path& temp) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(temp, "write", errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WriteTemp(const std::filesystem::path& temp, std::string_view text) {
    Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) Fail(temp, "open", errno);
    WriteAll(fd.Get(), text, temp);
    if (::fsync(fd.Get()) != 0) Fail(temp, "flush", errno);
    if (fd.Close() != 0) Fail(temp, "close", errno);
}

}  // namespace

void ManifestWriteFileAtomic(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::path temp = file;
    temp += ".tmp";
    try {
        WriteTemp(temp, text);
        if (::rename(temp.c_str(), file.c_str()) != 0) Fail(file, "rename", errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Makes the rename itself survive a power loss; the file is already complete either way.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

void SaveManifest(const std::filesystem::path& file, const ABResInfo& manifest, bool isAllUpdate) {
    ManifestWriteFileAtomic(file, manifest.GetFileText(isAllUpdate ? manifest.Version : 0));
}

}  // namespace Orn
