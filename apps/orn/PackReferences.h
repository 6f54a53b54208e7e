#pragma once
// Checks the assets that documents name by bundle (a renderer's mesh and materials, a mesh
// collider's mesh): each must be an asset of that type in a bundle of the content, and the
// document's bundle must depend on that bundle (directly or through others), or the loader would
// not have it loaded when the document is instantiated. A navigation surface in a document with no
// fixed, solid collider has nothing to bake: that is refused too.
#include <string>
#include <vector>

#include "apps/orn/ContentScan.h"

namespace orn {

// `documentText` is the JSON of a template or scene asset `a` of bundle `b`; problems go to
// `errors`, each naming the file and the JSON pointer of the field. Unparseable documents are left
// to the document check.
void CheckDocumentReferences(const PlannedBundle& b, const PlannedAsset& a, std::string_view documentText,
                             const std::vector<PlannedBundle>& bundles, std::vector<std::string>& errors);

}  // namespace orn
