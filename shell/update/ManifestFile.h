#pragma once
// Writing the device's manifest. The file is replaced atomically (engine::WriteFileAtomically), so a
// crash or power loss leaves either the old manifest or the new one, never a truncated file that the
// next start could not read.
#include <filesystem>

#include "shell/update/ABResInfo.h"

namespace Orn {

// Writes `manifest` to `file` with the header version of the manifest when `isAllUpdate` is true, and
// 0 otherwise: 0 marks a manifest saved in the middle of an update, so the next start compares again.
// Throws engine::FileWriteError (a std::runtime_error) naming the file, the failed step and the
// system's reason; the old file is then unchanged.
void SaveManifest(const std::filesystem::path& file, const ABResInfo& manifest, bool isAllUpdate);

}  // namespace Orn
