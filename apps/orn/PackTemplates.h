#pragma once
// `orn pack`'s checks of templates and scenes against the rest of the content: every sprite or
// atlas a document names must be in a bundle its own bundle depends on (directly or not) or in
// that bundle itself, with the sprite in the atlas; and a screen template's root should not carry
// anchors that loading it as a screen replaces.
#include <string>
#include <vector>

#include "apps/orn/ContentScan.h"

namespace orn {

// Errors and warnings each name the document file, the JSON pointer and the atlas. Documents and
// atlases that do not decode are left to the packer's own asset check, which reports them.
void CheckTemplateContent(const std::vector<PlannedBundle>& bundles, std::vector<std::string>& errors,
                          std::vector<std::string>& warnings);

// What loading a screen does to its template's root (LoadUI stretches it over its layer), for the
// warning and the API reference.
inline constexpr const char* kScreenRootRule =
    "LoadUI stretches a screen's root over its layer: anchors [0, 0, 1, 1] and offsets [0, 0, 0, 0] "
    "replace the root's own (its pivot, rotation and scale stay)";

}  // namespace orn
