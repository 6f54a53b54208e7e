#pragma once
// Draws its object as a flat-shaded shape with its materials' "_Color". Shared materials are the
// authored ones (possibly used by many renderers); GetMaterials makes this renderer's own copies on
// first use and puts them in place of the shared ones, so changing them affects this renderer only.
// A mesh renderer draws part i of its mesh with material i (the last one when there are fewer).
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/bundle/Material.h"
#include "engine/bundle/Mesh.h"
#include "engine/core/Component.h"

namespace engine {

enum class RenderShape { Box, Capsule, Sphere, Mesh };

class Renderer : public Component {
public:
    using Materials = std::vector<std::shared_ptr<Material>>;

    const Materials& GetSharedMaterials() const { return shared; }
    // Same-sized assignment reuses the list's storage.
    void SetSharedMaterials(const Materials& value) { shared = value; }
    // This renderer's own instances (made once, then reused until SetSharedMaterials replaces them).
    const Materials& GetMaterials();

    RenderShape shape = RenderShape::Box;
    glm::vec3 size{1.0f};  // box: edge lengths; capsule: (radius, height, -); sphere: (radius, -, -)
    glm::vec3 center{0.0f};
    std::shared_ptr<const Mesh> mesh;  // RenderShape::Mesh, in the node's space

    // Names a document gave (engine/bundle/AssetLookup.h), resolved from the loaded bundles when
    // the renderer is first enabled; the resolved assets replace `mesh` and the shared materials.
    // A name that finds nothing writes one error line starting with `referenceWhere` (document
    // and field); that slot stays empty (a missing material draws in grey).
    std::string meshReference;
    std::vector<std::string> materialReferences;
    std::string referenceWhere;

    // The active and enabled renderers, in the order they were enabled (what a picture draws).
    static const std::vector<Renderer*>& GetEnabled();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void ResolveReferences();

    Materials shared;
    std::vector<const Material*> instanced;  // the shared list GetMaterials last copied from
};

// A copy of a material with its shader and properties, named "<name> (Instance)".
std::shared_ptr<Material> InstantiateMaterial(const Material& source);

// Lists the renderers of `object` and its active descendants (itself first, depth first) into `out`.
void CollectRenderers(const SceneObject& object, std::vector<Renderer*>& out);

}  // namespace engine
