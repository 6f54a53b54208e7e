/*
 * Turns manifest names into checked paths, writes files under them and manages when their bytes
 * reach the disk. StoredFilePath relies on StoredFileProblem for its checks, while
 * StoreFileAtomically takes its target as given, so callers build the path first. StartWriteBack
 * only gets writing under way; SyncFileSystem is the step that waits for it.
 */
#include "shell/update/codec/StoredFiles.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "engine/app/AtomicFile.h"
#include "engine/core/RelativePath.h"

namespace Orn {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view StoredFileProblem(const std::filesystem::path& folder, std::string_view file) {
    // Must come first: back() below is undefined on an empty name.
    if (file.empty()) return "the name is empty";
    const std::string_view pathProblem = engine::RelativePathProblem(file, engine::PathRules::Lenient);
    if (!pathProblem.empty()) return pathProblem;
    if (file.back() == '/' || file.back() == '\\') return "the name ends in a separator";
    // Android's storage may fold case, so "abfiles.TXT" would overwrite the manifest there too.
    if (EqualsNoCase(file, "ABFiles.txt")) return "the name is the device's manifest";
    // With an error code, a path that does not exist yet gives false instead of throwing, so new
    // files are accepted.
    std::error_code error;
    if (std::filesystem::is_directory(folder / std::filesystem::path(file), error))
        return "the name is a folder";
    return {};
}

std::filesystem::path StoredFilePath(const std::filesystem::path& folder, std::string_view file) {
    const std::string_view problem = StoredFileProblem(folder, file);
    if (!problem.empty()) {
        throw std::invalid_argument("resource \"" + std::string(file) + "\": " + std::string(problem));
    }
    return folder / std::filesystem::path(file);
}

void StoreFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                         engine::FileDurability durability) {
    // A bare file name has no parent, and create_directories would fail on an empty path.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    engine::WriteFileAtomically(
        target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), durability);
}

void SyncFileSystem(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ::sync();
        return;
    }
    // syncfs flushes just the file system holding the folder; when it or the open fails, sync
    // flushes all of them.
    if (::syncfs(fd) != 0) ::sync();
    ::close(fd);
}

bool StartWriteBack(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
#if defined(__linux__)
    // Offset 0 with length 0 covers the whole file. This neither waits nor writes metadata, so it
    // does not make the file durable.
    const bool started = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
#else
    const bool started = ::fdatasync(fd) == 0;
#endif
    // close may overwrite errno, which the caller reads after a false result.
    const int error = errno;
    ::close(fd);
    errno = error;
    return started;
}

std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& folder) {
    std::filesystem::path probe = folder;
    std::error_code error;
    // Climbs to the nearest existing ancestor: with only /data present, /data/a/b becomes /data/a,
    // then /data. A relative path with no existing part ends up empty and gives nullopt.
    while (!probe.empty() && !std::filesystem::exists(probe, error)) {
        // The root is its own parent, so without this the loop would never end.
        if (probe == probe.parent_path()) break;
        probe = probe.parent_path();
    }
    struct statvfs info {};
    if (probe.empty() || ::statvfs(probe.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts blocks open to unprivileged processes, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. Widening first keeps the product from overflowing 32 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace Orn
