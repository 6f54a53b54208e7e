#include "engine/app/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace engine {

namespace {

struct FaultState {
    std::mutex mutex;
    int stage = -1;
    int remaining = 0;
};

FaultState& Faults() {
    static FaultState state;
    return state;
}

std::filesystem::path TempNameFor(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    std::filesystem::path temp = target;
    temp += suffix;
    return temp;
}

void SyncFolderOf(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    // Best effort: the new content is already complete under its name, and reporting a failure now
    // would tell the caller the save failed when the file was in fact replaced.
    ::fsync(dir);
    ::close(dir);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "<name>.<16 lowercase hex digits>.tmp" with a non-empty name: exactly what TempNameFor makes.
bool IsWriterTemporary(const std::string& file) {
    constexpr std::size_t kSuffix = 1 + 16 + 4;
    if (file.size() <= kSuffix || file.compare(file.size() - 4, 4, ".tmp") != 0) return false;
    const std::size_t dot = file.size() - kSuffix;
    if (file[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 17; ++i)
        if (!IsHexDigit(file[i])) return false;
    return true;
}

// The first writer of a folder in this process sweeps it: temporaries left by a crash can only come
// from an earlier run (or from this one's rare failed unlink), so once per folder is enough and keeps
// a folder of many files from being listed on every write.
void SweepOnce(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::set<std::filesystem::path> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) return;
    }
    SweepStaleTemporaries(folder);
}

}  // namespace

std::size_t SweepStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) return 0;
    const auto cutoff = std::filesystem::file_time_type::clock::now() - age;
    std::size_t removed = 0;
    // Best effort throughout: a sweep must never make the write that triggered it fail.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        if (!IsWriterTemporary(entry.path().filename().string())) continue;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || entryError) continue;
        const auto written = entry.last_write_time(entryError);
        if (entryError || written > cutoff) continue;  // young: possibly a live writer's
        if (std::filesystem::remove(entry.path(), entryError)) ++removed;
    }
    return removed;
}

FileWriteError::FileWriteError(const std::filesystem::path& file, std::string_view step,
                               std::error_code error, std::string_view note)
    : std::filesystem::filesystem_error("cannot write", file, error),
      message("cannot write " + file.string() + ": " + std::string(step) + ": " + error.message()) {
    if (!note.empty()) message += " (" + std::string(note) + ")";
}

void FileFaults::FailNext(FileFaultStage stage, int count) {
    std::lock_guard lock(Faults().mutex);
    Faults().stage = static_cast<int>(stage);
    Faults().remaining = count > 0 ? count : 0;
}

void FileFaults::Clear() {
    std::lock_guard lock(Faults().mutex);
    Faults().stage = -1;
    Faults().remaining = 0;
}

int FileFaults::Pending() {
    std::lock_guard lock(Faults().mutex);
    return Faults().remaining;
}

int FileFaults::Take() {
    std::lock_guard lock(Faults().mutex);
    if (Faults().remaining == 0) return -1;
    --Faults().remaining;
    return Faults().stage;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, FileDurability durability)
    : target(std::move(target)), durability(durability) {
    SweepOnce(this->target.parent_path());
    // A random name taken with O_EXCL: a second writer of the same target, or a temporary file left
    // by a crashed one, is never truncated or renamed away under someone else.
    int error = EEXIST;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = TempNameFor(this->target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            if (error != EEXIST) break;
        }
    }
    if (fd < 0)
        throw FileWriteError(this->target, "create a temporary file", {error, std::generic_category()});
    faultStage = FileFaults::Take();
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temp.c_str());
    }
}

void AtomicFileWriter::CheckOpen() const {
    if (fd < 0) throw std::logic_error("AtomicFileWriter of " + target.string() + " is already finished");
}

void AtomicFileWriter::Abandon(std::string_view step, int error, bool injected) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(temp.c_str());
    throw FileWriteError(target, step, {injected ? EIO : error, std::generic_category()},
                         injected ? "injected fault" : "");
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
    CheckOpen();
    if (faultStage == static_cast<int>(FileFaultStage::Write)) Abandon("write", 0, true);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Abandon("write", errno, false);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::Commit() {
    CheckOpen();
    // A write fault still armed here belongs to a writer that was given no bytes at all.
    if (faultStage == static_cast<int>(FileFaultStage::Write)) Abandon("write", 0, true);
    // The data must be on the disk before the rename, or a crash could leave the new name on blocks
    // that were never written.
    if (faultStage == static_cast<int>(FileFaultStage::Flush)) Abandon("flush", 0, true);
    if (durability == FileDurability::Synced && ::fsync(fd) != 0) Abandon("flush", errno, false);
    // Closing reports errors of delayed writes on some file systems, so it is checked too.
    const int closed = ::close(fd);
    const int closeError = errno;
    fd = -1;
    if (closed != 0) {
        ::unlink(temp.c_str());
        throw FileWriteError(target, "close", {closeError, std::generic_category()});
    }
    const bool injectRename = faultStage == static_cast<int>(FileFaultStage::Rename);
    if (injectRename || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        throw FileWriteError(target, "rename", {injectRename ? EIO : renameError, std::generic_category()},
                             injectRename ? "injected fault" : "");
    }
    if (durability == FileDurability::Synced) SyncFolderOf(target);
}

void RenameIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    const bool injected = FileFaults::Take() >= 0;
    if (injected || ::rename(from.c_str(), to.c_str()) != 0) {
        throw FileWriteError(to, "rename", {injected ? EIO : errno, std::generic_category()},
                             injected ? "injected fault" : "");
    }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileDurability durability) {
    AtomicFileWriter writer(path, durability);
    writer.Write(bytes);
    writer.Commit();
}

}  // namespace engine
