/*
 * Keeps the list of enabled renderers, turns asset names into loaded meshes and materials, and
 * makes private material copies on demand. Enabling a renderer resolves its names before it joins
 * the list, so code walking the list meets renderers whose lookups have been tried.
 * CollectRenderers ignores that list and walks a scene subtree instead.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/bundle/AssetLookup.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"

namespace engine {

namespace {
std::vector<Renderer*>& EnabledRenderers() {
    static std::vector<Renderer*> all;
    return all;
}
}  // namespace

const std::vector<Renderer*>& Renderer::GetEnabled() {
    return EnabledRenderers();
}

void Renderer::OnEnable() {
    ResolveReferences();
    EnabledRenderers().push_back(this);
}

void Renderer::ResolveReferences() {
    if (!meshReference.empty()) {
        std::string error;
        if (auto found = FindLoaded<Mesh>(MeshAddress(meshReference), error))
            mesh = std::move(found);
        else
            Log::Error(fmt::format("{}: mesh \"{}\": {}", referenceWhere, meshReference, error));
        // Cleared after a failed lookup as well, so enabling the renderer again neither searches
        // nor logs a second time.
        meshReference.clear();
    }
    if (!materialReferences.empty()) {
        Materials materials;
        for (const std::string& name : materialReferences) {
            std::string error;
            auto found = FindLoaded<Material>(MaterialAddress(name), error);
            if (!found) Log::Error(fmt::format("{}: material \"{}\": {}", referenceWhere, name, error));
            // A null is pushed for a missing material, so the ones after it keep their index.
            materials.push_back(std::move(found));
        }
        SetSharedMaterials(materials);
        materialReferences.clear();
    }
}

void Renderer::OnDisable() {
    auto& v = EnabledRenderers();
    // Closes the gap without reordering, which keeps the others in order of enabling.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::shared_ptr<Material> InstantiateMaterial(const Material& source) {
    auto copy = std::make_shared<Material>(source.GetName() + " (Instance)", source.GetShaderName());
    // Properties are carried over kind by kind; a new kind in Material needs its own loop here.
    for (const auto& [k, v] : source.GetFloats()) copy->SetFloat(k, v);
    for (const auto& [k, v] : source.GetVectors()) copy->SetVector(k, v);
    for (const auto& [k, v] : source.GetTextureNames()) copy->SetTextureName(k, v);
    return copy;
}

const Renderer::Materials& Renderer::GetMaterials() {
    // `instanced` holds the addresses of the copies made last time. If SetSharedMaterials has put
    // in other materials since, an address or the size differs and new copies are made. The old
    // pointers are compared but not dereferenced.
    bool same = instanced.size() == shared.size();
    for (std::size_t i = 0; same && i < shared.size(); ++i) same = instanced[i] == shared[i].get();
    if (!same) {
        for (auto& m : shared)
            if (m) m = InstantiateMaterial(*m);
        instanced.resize(shared.size());
        for (std::size_t i = 0; i < shared.size(); ++i) instanced[i] = shared[i].get();
    }
    return shared;
}

void CollectRenderers(const SceneObject& object, std::vector<Renderer*>& out) {
    for (std::size_t i = 0; i < object.GetComponentCount(); ++i) {
        Component* c = object.GetComponentAt(i);
        if (c && !c->IsDestroyed())
            if (auto* r = dynamic_cast<Renderer*>(c)) out.push_back(r);
    }
    const Node& n = object.GetNode();
    for (std::size_t i = 0; i < n.GetChildCount(); ++i) {
        const SceneObject& child = n.GetChild(i)->GetSceneObject();
        // The active flag is tested for children; the object passed in by the caller is listed
        // whatever its own flag says.
        if (child.IsActiveSelf() && !child.IsDestroyed()) CollectRenderers(child, out);
    }
}

}  // namespace engine
