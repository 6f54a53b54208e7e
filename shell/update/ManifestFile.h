#pragma once
// Writing the device's manifest. The file is replaced atomically: the text goes to a temporary file
// in the same folder, is flushed to the disk and renamed over the old file, so a crash or power loss
// leaves either the old manifest or the new one, never a truncated file that the next start could not
// read.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shell/update/ABResInfo.h"

namespace Orn {

// Writes `manifest` to `file` with the header version of the manifest when `isAllUpdate` is true, and
// 0 otherwise: 0 marks a manifest saved in the middle of an update, so the next start compares again.
// Throws std::runtime_error naming the file and the system's reason; the old file is then unchanged.
void SaveManifest(const std::filesystem::path& file, const ABResInfo& manifest, bool isAllUpdate);

// The atomic replace itself. The temporary file is `file` with ".tmp" appended; it is removed on
// failure.
void ManifestWriteFileAtomic(const std::filesystem::path& file, std::string_view text);

}  // namespace Orn
