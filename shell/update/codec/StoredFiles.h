#pragma once
// Resource files of the hot update in the persistent data directory. Names come from the server's
// manifest, so every one is checked before it becomes a path: besides what the manifest reader
// refuses (absolute names, ".." parts), a name may not be the device's own manifest, end in a
// separator, or name a folder. Files are replaced atomically: a crash leaves the old content or the
// new one under the final name, never a truncated file that a later start would trust.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "engine/app/AtomicFile.h"

namespace Orn {

// Why `file` (a manifest name) cannot be stored in the persistent data directory, or empty when it
// can. Looks at the disk only to refuse a name that is an existing folder under `folder`.
std::string_view StoredFileProblem(const std::filesystem::path& folder, std::string_view file);

// `folder` joined with `file`; throws std::invalid_argument "resource \"<file>\": <problem>".
std::filesystem::path StoredFilePath(const std::filesystem::path& folder, std::string_view file);

// Creates the missing folders of `target` and replaces its content with `data` atomically.
// Throws std::filesystem::filesystem_error (engine::FileWriteError for the write itself) naming
// the file; the previous content is then unchanged. Downloads use Deferred durability: a flush per
// file would cost more than the transfer, so SyncFileSystem runs before a manifest vouches for them.
void StoreFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                         engine::FileDurability durability = engine::FileDurability::Synced);

// Puts everything written to the file system of `folder` on the disk (one flush for many files).
void SyncFileSystem(const std::filesystem::path& folder);

// Starts writing the content of `file` out to the disk and returns without waiting for it (where
// the system cannot start it alone, waits); false (errno set) when it cannot. For large downloads
// as they are stored, so that the one flush before the manifest finds little left to write and
// does not hold a frame for the whole update's bytes.
bool StartWriteBack(const std::filesystem::path& file);

// Bytes available to the application on the volume of `folder` (or of its nearest existing
// parent); empty when the system cannot tell.
std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& folder);

}  // namespace Orn
