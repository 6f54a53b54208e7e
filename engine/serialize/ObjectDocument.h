#pragma once
// Templates and scenes as JSON documents of scene-object trees.
//
// An object:
//   {"name": "Panel", "active": true, "layer": 0, "position": [x, y, z], "rotation": [x, y, z, w],
//    "scale": [x, y, z], "components": [{"type": "<registered type>", "enabled": true,
//    "fields": {...}}], "children": [<object>, ...]}
// Only "name" is required. Names are non-empty and contain no "/" (references are slash paths).
// Objects nest at most kMaxObjectDepth levels deep (a root object is level 1).
// A template document is one object; a scene document is {"objects": [<object>, ...]}.
//
// References in fields name objects by slash path: in a template below the root ("" is the root,
// "Panel/Title" a grandchild), in a scene starting with a root object's name. At each step the
// first child of that name wins, as Node::Find does.
//
// Parse validates everything up front (structure, component types, each field reader, references)
// so that instantiation only fails for reasons of the moment. A parsed document is immutable and
// may be shared between threads; instantiation is main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/serialize/DocumentError.h"
#include "engine/serialize/FieldReader.h"

namespace engine {

class Node;
class Scene;
class SceneObject;
namespace detail {
struct DocumentTree;
}

inline constexpr std::size_t kMaxObjectDepth = 256;

class ObjectDocument {
public:
    // Throws DocumentError naming `documentName` and the place of the first fault. Thread-safe as
    // long as the component types it names are not being registered at the same moment.
    static std::shared_ptr<const ObjectDocument> Parse(std::string_view json, std::string documentName);

    ~ObjectDocument();
    ObjectDocument(const ObjectDocument&) = delete;
    ObjectDocument& operator=(const ObjectDocument&) = delete;

    const std::string& GetName() const;
    bool IsScene() const;
    // The sprites and atlases its components name, in document order (FieldReader::GetSpriteName).
    const std::vector<SpriteReference>& GetSpriteReferences() const;
    // Objects in the document, every level counted.
    std::size_t GetObjectCount() const;

    // Template documents: a new tree under `parent` (or a root of the active scene), components
    // attached and their fields applied before any of them gets OnCreate. The tree's scene owns it.
    // Throws std::logic_error for a scene document; a field reader that fails now (a DocumentError)
    // leaves nothing behind.
    SceneObject* Instantiate(Node* parent = nullptr) const;
    // Scene documents: every root tree into `scene`, which must be loaded (std::invalid_argument
    // otherwise). Throws std::logic_error for a template document.
    void InstantiateInto(Scene& scene) const;

private:
    explicit ObjectDocument(std::unique_ptr<detail::DocumentTree> tree);
    std::unique_ptr<detail::DocumentTree> tree;
};

}  // namespace engine
