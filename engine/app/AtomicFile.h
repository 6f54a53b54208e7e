#pragma once
// Writing a file so that a crash or a failed write never leaves a half-written file under its final
// name. The bytes go to a temporary file beside the target, named "<name>.<16 hex digits>.tmp" and
// created exclusively, so two writers of the same target never share one; Commit flushes it to the
// disk, renames it over the target and flushes the folder so that the rename itself survives a power
// loss. Temporaries that a crash left behind are swept (SweepStaleTemporaries). Every file the
// engine and the shell replace goes through here.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The reading counterpart, ReadWholeFile, lives in engine/core; it stays reachable from here.
#include "engine/core/WholeFile.h"

namespace engine {

// A failed atomic write: "cannot write <file>: <step>: <reason>", the step being one of "create a
// temporary file", "write", "flush", "close" or "rename". path1() is the target, code() the
// system's error. The target then still has its previous content (or is still absent).
class FileWriteError : public std::filesystem::filesystem_error {
public:
    FileWriteError(const std::filesystem::path& file, std::string_view step, std::error_code error,
                   std::string_view note = {});
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

// Streams a file's new content and replaces the file in one step. Not copyable; one thread at a
// time. Destroyed without a successful Commit (an exception on the way, or a failed Commit), it
// removes its temporary file and leaves the target as it was.
// Synced: Commit puts the data and the rename on the disk before it returns, at the cost of a
// flush per file. Deferred: the rename is still atomic for every reader and across a crash of the
// process, but a power loss may lose the new content; for many files whose correctness is vouched
// for later (after one flush of the whole file system) or checked by digest on the next start.
enum class FileDurability { Synced, Deferred };

class AtomicFileWriter {
public:
    // Creates the temporary file; throws FileWriteError (e.g. the folder does not exist).
    explicit AtomicFileWriter(std::filesystem::path target,
                              FileDurability durability = FileDurability::Synced);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Throws FileWriteError; the writer is finished then, and its temporary file is gone.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

    // Flush, rename over the target, flush the folder. Throws FileWriteError with the temporary file
    // removed. Write or Commit on a finished writer is a programmer error (std::logic_error).
    void Commit();

    const std::filesystem::path& Target() const { return target; }

private:
    [[noreturn]] void Abandon(std::string_view step, int error, bool injected);
    void CheckOpen() const;

    std::filesystem::path target;
    std::filesystem::path temp;
    int fd = -1;
    // The stage at which an injected fault makes this writer fail, or -1 (see FileFaults).
    int faultStage = -1;
    FileDurability durability = FileDurability::Synced;
};

// A crash between write and rename leaves a temporary file behind. The first writer of a folder in
// a process removes the folder's temporaries of this name pattern last written more than this long
// ago; younger ones may belong to a writer that is still at work.
inline constexpr std::chrono::seconds kStaleTemporaryAge{3600};

// Removes the atomic writers' temporaries in `folder` older than `age`; other files, sub-folders and
// young temporaries are left alone. Best effort: errors are ignored. Returns how many were removed.
std::size_t SweepStaleTemporaries(const std::filesystem::path& folder,
                                  std::chrono::seconds age = kStaleTemporaryAge);

// Writes `bytes` as the whole new content of `path` through an AtomicFileWriter.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileDurability durability = FileDurability::Synced);

// Puts a finished file (a completed download, checked by the caller) under its final name in one
// step, replacing what is there; both must be on one file system. Throws FileWriteError (step
// "rename"); the target then keeps its previous content. A fault armed with FileFaults fails it as
// it fails a writer. The durability is that of a Deferred writer.
void RenameIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// Where an injected fault strikes an atomic write.
enum class FileFaultStage { Write, Flush, Rename };

// Fault injection for tests of what callers do when a save fails: the next `count` AtomicFileWriters
// created in this process fail at `stage` as an I/O error (EIO) would, with the same clean-up as a
// real failure. Nothing arms it outside tests; use engine::test::FailingWrites
// (tests/support/device/FailingWrites.h), which disarms at the end of its scope. Thread-safe.
class FileFaults {
public:
    static void FailNext(FileFaultStage stage, int count = 1);
    static void Clear();
    // Faults armed and not yet taken by a writer.
    static int Pending();

private:
    friend class AtomicFileWriter;
    friend void RenameIntoPlace(const std::filesystem::path&, const std::filesystem::path&);
    // Called by each new writer: the stage it must fail at, or -1.
    static int Take();
};

}  // namespace engine
