#pragma once
// Internal to engine/serialize: the parsed, validated form of a template or scene document, shared
// by parsing, validation and instantiation. Includes the JSON library; never include it from a
// public header.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "engine/serialize/ComponentRegistry.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace engine::detail {

struct ComponentNode {
    std::string type;
    std::shared_ptr<const ComponentRegistry::Entry> entry;  // resolved at parse time
    bool enabled = true;
    nlohmann::json fields = nlohmann::json::object();
    std::string pointer;  // JSON pointer of the component's object in the document
};

struct ObjectNode {
    std::string name;
    bool active = true;
    int layer = 0;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    std::vector<ComponentNode> components;
    std::vector<ObjectNode> children;
    std::string pointer;  // JSON pointer of this object in the document
    std::string path;     // slash path from the top of the document, for messages
};

struct DocumentTree {
    std::string name;
    bool isScene = false;
    std::vector<ObjectNode> roots;                  // exactly one for a template
    std::vector<SpriteReference> spriteReferences;  // in document order
};

// What references resolve against: the document, and while instantiating, the objects and
// components made for its nodes (both maps absent while validating).
struct RefScope {
    const DocumentTree* tree = nullptr;
    const std::unordered_map<const ObjectNode*, SceneObject*>* objects = nullptr;
    const std::unordered_map<const ComponentNode*, Component*>* components = nullptr;
};

// The node a reference path names, or nullptr. Templates resolve below their root ("" is the root
// itself); scenes start with a root object's name. At each step the first child of that name wins.
const ObjectNode* FindNode(const DocumentTree& tree, std::string_view path);

// Everything a FieldReader needs about the one component whose fields it reads.
struct FieldContext {
    const nlohmann::json* fields = nullptr;
    std::string_view document;
    std::string_view pointer;  // JSON pointer of the "fields" object
    std::string_view objectPath;
    const RefScope* scope = nullptr;  // nullptr: references are checked for form only
    std::vector<SpriteReference>* spriteReferences = nullptr;  // where to note them, if anywhere
};

// JSON pointer escaping of one member name ("~" -> "~0", "/" -> "~1").
std::string PointerToken(std::string_view key);

}  // namespace engine::detail
