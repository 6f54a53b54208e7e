/*
 * Collects the mesh and material references of one document and checks them against the planned
 * bundles. Collect walks the object tree and gathers two things on the way: references with their
 * JSON pointers, and what a navigation bake would need. CheckDocumentReferences then looks up the
 * asset behind each reference by bundle, name and type, and asks DependsOn whether the document's
 * bundle reaches that bundle. Findings are added to `errors`; a document that does not parse adds
 * none.
 */
#include "apps/orn/PackReferences.h"

#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetLookup.h"

namespace orn {

namespace {

using nlohmann::json;

struct Reference {
    std::string pointer;  // of the field or list element
    std::string kind;     // "material", "mesh"
    std::string type;     // asset type
    engine::AssetAddress address;
    std::string name;  // as written
};

struct Navigation {
    std::vector<std::string> surfaces;  // pointers of NavMeshSurface components
    int fixedColliders = 0;             // solid colliders on objects without a body
};

// Appends to `out` and `nav` for `object` and, recursively, its children. `pointer` is the JSON
// pointer of `object`, extended on the way down, so a mesh may end up as
// "/objects/0/children/2/components/1/fields/mesh". Values of an unexpected type are skipped
// without an error, and objects nested deeper than 256 levels are not looked at.
void Collect(const json& object, const std::string& pointer, std::vector<Reference>& out, Navigation& nav,
             int depth) {
    if (!object.is_object() || depth > 256) return;
    const auto components = object.find("components");
    if (components != object.end() && components->is_array()) {
        // Whether the colliders are fixed is known after the last component, since a Rigidbody may
        // follow them: [BoxCollider, Rigidbody] counts 0, two solid colliders without a body count
        // 2.
        bool body = false;
        int solid = 0;
        for (std::size_t i = 0; i < components->size(); ++i) {
            const json& c = (*components)[i];
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
            const std::string type = c["type"].get<std::string>();
            const json* fields = c.contains("fields") && c["fields"].is_object() ? &c["fields"] : nullptr;
            // Just the JSON boolean true makes a trigger; a missing field or another value leaves
            // the collider solid.
            const bool trigger = fields && fields->contains("isTrigger") && (*fields)["isTrigger"] == true;
            if (type == "Rigidbody") body = true;
            if (type == "NavMeshSurface") nav.surfaces.push_back(fmt::format("{}/components/{}", pointer, i));
            if ((type == "BoxCollider" || type == "SphereCollider" || type == "CapsuleCollider" ||
                 type == "MeshCollider") &&
                !trigger)
                ++solid;
        }
        if (!body) nav.fixedColliders += solid;
    }
    if (components != object.end() && components->is_array())
        for (std::size_t i = 0; i < components->size(); ++i) {
            const json& c = (*components)[i];
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string() || !c.contains("fields") ||
                !c["fields"].is_object())
                continue;
            const std::string type = c["type"].get<std::string>();
            const json& fields = c["fields"];
            const std::string at = fmt::format("{}/components/{}/fields", pointer, i);
            // An empty name means that no mesh is set, which is not an error here.
            if ((type == "Renderer" || type == "MeshCollider") && fields.contains("mesh") &&
                fields["mesh"].is_string() && !fields["mesh"].get<std::string>().empty()) {
                const std::string name = fields["mesh"].get<std::string>();
                out.push_back({at + "/mesh", "mesh", "Mesh", engine::MeshAddress(name), name});
            }
            if (type == "Renderer" && fields.contains("materials") && fields["materials"].is_array())
                for (std::size_t m = 0; m < fields["materials"].size(); ++m) {
                    const json& e = fields["materials"][m];
                    // Skipped slots still advance `m`, so the pointer keeps the place in the file:
                    // in ["", "Stone"] the reference ends in "/materials/1".
                    if (!e.is_string() || e.get<std::string>().empty()) continue;
                    const std::string name = e.get<std::string>();
                    out.push_back({fmt::format("{}/materials/{}", at, m), "material", "Material",
                                   engine::MaterialAddress(name), name});
                }
        }
    const auto children = object.find("children");
    if (children != object.end() && children->is_array())
        for (std::size_t i = 0; i < children->size(); ++i)
            Collect((*children)[i], fmt::format("{}/children/{}", pointer, i), out, nav, depth + 1);
}

// Walks the dependency graph from `from` with an explicit stack. Names are compared as they are
// found, so `from` does not count as its own dependency unless a cycle leads back to it; `seen`
// ends such cycles, and a dependency that names no planned bundle has nothing further to follow.
bool DependsOn(const std::map<std::string, const PlannedBundle*>& byName, const std::string& from,
               const std::string& wanted) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        if (!seen.insert(name).second) continue;
        const auto it = byName.find(name);
        if (it == byName.end()) continue;
        for (const std::string& d : it->second->dependencies) {
            if (d == wanted) return true;
            todo.push_back(d);
        }
    }
    return false;
}

}  // namespace

void CheckDocumentReferences(const PlannedBundle& b, const PlannedAsset& a, std::string_view documentText,
                             const std::vector<PlannedBundle>& bundles, std::vector<std::string>& errors) {
    json root;
    try {
        root = json::parse(documentText);
    } catch (const std::exception&) {
        return;  // the document check reports it
    }
    std::vector<Reference> refs;
    Navigation nav;
    if (root.is_object() && root.contains("objects") && root["objects"].is_array()) {
        for (std::size_t i = 0; i < root["objects"].size(); ++i)
            Collect(root["objects"][i], fmt::format("/objects/{}", i), refs, nav, 1);
    } else {
        // A template is a single object at the top, so its pointers start from the empty string:
        // "/components/0/fields/mesh".
        Collect(root, "", refs, nav, 1);
    }
    std::map<std::string, const PlannedBundle*> byName;
    // The map points into `bundles`, and emplace keeps the first bundle of a name.
    for (const PlannedBundle& p : bundles) byName.emplace(p.name, &p);
    const std::string where = fmt::format("{}/{}", b.source, a.entry);
    // A surface bakes what the document itself holds; a level whose ground comes from elsewhere
    // would bake nothing.
    if (nav.fixedColliders == 0)
        for (const std::string& surface : nav.surfaces)
            errors.push_back(
                fmt::format("{}: {}: navigation mesh surface: nothing to bake (no solid collider "
                            "outside a Rigidbody in the document)",
                            where, surface));
    for (const Reference& r : refs) {
        const auto it = byName.find(r.address.bundle);
        bool found = false;
        if (it != byName.end())
            for (const PlannedAsset& candidate : it->second->assets)
                found = found || (candidate.name == r.address.asset && candidate.type == r.type);
        // One message covers a missing bundle, a missing asset and an asset of another type; the
        // `continue` avoids a second message about the dependency.
        if (!found) {
            errors.push_back(
                fmt::format("{}: {}: {} \"{}\" is not in the content (expected {} \"{}\" in bundle \"{}\")",
                            where, r.pointer, r.kind, r.name, r.type, r.address.asset, r.address.bundle));
            continue;
        }
        // An asset in the document's own bundle needs no dependency, so the graph is walked just
        // for other bundles.
        if (r.address.bundle != b.name && !DependsOn(byName, b.name, r.address.bundle))
            errors.push_back(fmt::format(
                "{}: {}: {} \"{}\" is in bundle \"{}\", which bundle \"{}\" does not depend on "
                "(add it to the dependencies of {}/{})",
                where, r.pointer, r.kind, r.name, r.address.bundle, b.name, b.source, kBundleListFile));
    }
}

}  // namespace orn
