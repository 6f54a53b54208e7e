// Turning a parsed document into scene objects.
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/serialize/detail/DocumentTree.h"

namespace engine {

using detail::ComponentNode;
using detail::ObjectNode;

namespace {

// Everything is built below inactive roots, so no component sees OnCreate before every object
// exists and every field (references included) has been applied; activating the roots at the end
// delivers the lifecycle calls to a complete tree.
class Builder {
public:
    explicit Builder(const detail::DocumentTree& tree) : tree(tree) {}

    SceneObject* BuildRoot(const ObjectNode& node, Node* parent) {
        SceneObject* object = SceneObject::Create(node.name, parent);
        object->SetActive(false);
        roots.push_back({object, &node});
        Fill(node, *object);
        return object;
    }

    // Components and fields; on failure every root built so far is destroyed.
    void Finish() {
        try {
            for (const auto& [node, object] : order) AddComponents(*node, *object);
            detail::RefScope scope{&tree, &objects, &components};
            for (const auto& [node, object] : order) ApplyFields(*node, scope);
        } catch (...) {
            for (const auto& r : roots) SceneObject::DestroyImmediate(r.object);
            throw;
        }
        for (const auto& r : roots) r.object->SetActive(r.node->active);
    }

private:
    struct Root {
        SceneObject* object;
        const ObjectNode* node;
    };

    void Fill(const ObjectNode& node, SceneObject& object) {
        Node& n = object.GetNode();
        n.SetLocalPosition(node.position);
        n.SetLocalRotation(node.rotation);
        n.SetLocalScale(node.scale);
        object.SetLayer(node.layer);
        objects[&node] = &object;
        order.emplace_back(&node, &object);
        for (const ObjectNode& child : node.children) {
            SceneObject* made = SceneObject::Create(child.name, &n);
            made->SetActive(child.active);
            Fill(child, *made);
        }
    }

    void AddComponents(const ObjectNode& node, SceneObject& object) {
        for (const ComponentNode& c : node.components) {
            Component* made = c.entry->add(object);
            if (!c.enabled) made->SetEnabled(false);
            components[&c] = made;
        }
    }

    void ApplyFields(const ObjectNode& node, const detail::RefScope& scope) {
        for (const ComponentNode& c : node.components) {
            if (!c.entry->read) continue;
            const std::string fieldsPointer = c.pointer + "/fields";
            detail::FieldContext context{&c.fields, tree.name, fieldsPointer, node.path, &scope};
            FieldReader reader(context);
            try {
                c.entry->read(*components.at(&c), reader);
            } catch (const DocumentError&) {
                throw;
            } catch (const std::exception& e) {
                throw DocumentError(tree.name, fieldsPointer, node.path,
                                    fmt::format("component \"{}\": {}", c.type, e.what()));
            }
        }
    }

    const detail::DocumentTree& tree;
    std::vector<Root> roots;
    std::vector<std::pair<const ObjectNode*, SceneObject*>> order;
    std::unordered_map<const ObjectNode*, SceneObject*> objects;
    std::unordered_map<const ComponentNode*, Component*> components;
};

}  // namespace

SceneObject* ObjectDocument::Instantiate(Node* parent) const {
    if (tree->isScene)
        throw std::logic_error(fmt::format("\"{}\" is a scene document; load it as a scene", tree->name));
    Builder builder(*tree);
    SceneObject* root = builder.BuildRoot(tree->roots.front(), parent);
    builder.Finish();
    return root;
}

void ObjectDocument::InstantiateInto(Scene& scene) const {
    if (!tree->isScene)
        throw std::logic_error(fmt::format("\"{}\" is a template document, not a scene", tree->name));
    if (!scene.IsLoaded())
        throw std::invalid_argument(fmt::format("scene \"{}\" is not loaded", scene.GetName()));
    // New roots go to the active scene; point it at the target for the duration.
    Scene* previous = Scenes::GetActive();
    Scenes::SetActive(&scene);
    Builder builder(*tree);
    try {
        for (const ObjectNode& root : tree->roots) builder.BuildRoot(root, nullptr);
    } catch (...) {
        Scenes::SetActive(previous);
        throw;
    }
    Scenes::SetActive(previous);
    builder.Finish();
}

}  // namespace engine
