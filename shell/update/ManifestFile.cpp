/*
 * Serialises a manifest under the chosen header version and hands the text to the atomic writer.
 */
#include "shell/update/ManifestFile.h"

#include "engine/app/AtomicFile.h"

namespace Orn {

void SaveManifest(const std::filesystem::path& file, const ABResInfo& manifest, bool isAllUpdate) {
    engine::WriteFileAtomically(file, manifest.GetFileText(isAllUpdate ? manifest.Version : 0));
}

}  // namespace Orn
