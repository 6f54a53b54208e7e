// Template and scene documents arrive inside bundles. Parsing either fails with DocumentError or
// gives a document that instantiates: everything Parse accepted must build, and the world must
// come back empty afterwards.
#include <stdexcept>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Registration.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::size_t CountTree(const engine::Node& node) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) n += CountTree(*node.GetChild(i));
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrnFuzz::RegisterFuzzComponents();
    // The UI toolkit's widgets are what most templates carry (nine slices, masks, scroll views,
    // toggles and their references among them).
    engine::ui::RegisterComponents();
    std::shared_ptr<const engine::ObjectDocument> document;
    try {
        document = engine::ObjectDocument::Parse(OrnFuzz::Text(data, size), "fuzz/document");
    } catch (const engine::DocumentError&) {
        return 0;
    }
    if (document->IsScene()) {
        engine::Scene* scene = engine::Scenes::Create("Fuzz", false);
        document->InstantiateInto(*scene);
        std::size_t built = 0;
        for (engine::SceneObject* root : scene->GetRootObjects()) built += CountTree(root->GetNode());
        ORN_FUZZ_CHECK(built == document->GetObjectCount());
    } else {
        engine::Scenes::Create("Fuzz", false);
        engine::SceneObject* root = document->Instantiate();
        ORN_FUZZ_CHECK(root != nullptr);
        ORN_FUZZ_CHECK(CountTree(root->GetNode()) == document->GetObjectCount());
    }
    engine::World::Reset();
    return 0;
}
