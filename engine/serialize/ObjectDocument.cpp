// Parsing and validation of template and scene documents.
#include "engine/serialize/ObjectDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/detail/DocumentTree.h"
#include "engine/serialize/detail/JsonKind.h"

namespace engine {

using detail::ComponentNode;
using detail::DocumentTree;
using detail::ObjectNode;
using nlohmann::json;

namespace detail {

// Works in a single pass, so the "~" an escape brings in is not escaped again: "a/~b" becomes
// "a~1~0b". Unescaped, a key holding "/" would read as two steps of the pointer.
std::string PointerToken(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

namespace {

// Scans in list order, so the first of several siblings with one name is found. The result points
// into `list` and lasts only while that vector is not resized.
const ObjectNode* FindChild(const std::vector<ObjectNode>& list, std::string_view name) {
    for (const ObjectNode& n : list)
        if (n.name == name) return &n;
    return nullptr;
}

}  // namespace

// Walks down one path part per round, without backtracking: if the first of two "Panel" siblings
// has no "Title", "Panel/Title" gives nullptr even when the second has one. In a template the
// search starts among the root's children, in a scene among the roots.
const ObjectNode* FindNode(const DocumentTree& tree, std::string_view path) {
    if (tree.roots.empty()) return nullptr;
    const ObjectNode* node = nullptr;
    const std::vector<ObjectNode>* level = &tree.roots;
    if (!tree.isScene) {
        node = &tree.roots.front();
        if (path.empty()) return node;
        level = &node->children;
    } else if (path.empty()) {
        return nullptr;
    }
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // An empty part comes from a leading, doubled or trailing slash. "Panel/" finds Panel,
        // then leaves an empty rest, which is refused here.
        if (part.empty()) return nullptr;
        node = FindChild(*level, part);
        if (!node) return nullptr;
        if (slash == std::string_view::npos) return node;
        path.remove_prefix(slash + 1);
        level = &node->children;
    }
}

}  // namespace detail

namespace {

class Parser {
public:
    explicit Parser(std::string document) : document(std::move(document)) {}

    // Where the readers note the sprites the document names.
    std::vector<SpriteReference>* spriteReferences = nullptr;

    [[noreturn]] void Fail(const std::string& pointer, const std::string& objectPath,
                           const std::string& reason) const {
        throw DocumentError(document, pointer, objectPath, reason);
    }

    // Fills `out` from one JSON object and recurses into its children. Component fields are only
    // stored here; ValidateFields checks them once the whole tree stands. `out` must stay at its
    // address for the whole call, since `path` refers into it.
    void ReadObject(const json& v, const std::string& pointer, const std::string& parentPath,
                    ObjectNode& out) {
        // Documents come from downloaded bundles. Parsing, validation and instantiation all recurse
        // per level, and every level's pointer and path repeat its parents': a crafted document
        // nested 100000 deep would overflow the stack before any other check could refuse it.
        if (depth == kMaxObjectDepth)
            Fail(pointer, parentPath,
                 fmt::format("objects are nested deeper than {} levels", kMaxObjectDepth));
        // Counts this object for as long as the call lasts; the destructor lowers the count on an
        // exception as well. The test above comes before the increment, so a root enters at 0,
        // level 256 enters at 255 and level 257 is refused.
        struct Level {
            std::size_t& depth;
            explicit Level(std::size_t& d) : depth(++d) {}
            ~Level() { --depth; }
        } level(depth);
        if (!v.is_object())
            Fail(pointer, parentPath, fmt::format("expected an object, found {}", detail::JsonKindOf(v)));
        out.pointer = pointer;
        // The name is read ahead of the key loop because later failures and the children need the
        // path built from it, and the loop meets keys in sorted order, with "active" before
        // "name".
        const auto nameIt = v.find("name");
        if (nameIt == v.end()) Fail(pointer, parentPath, "an object needs a \"name\"");
        if (!nameIt->is_string()) Fail(pointer + "/name", parentPath, "the name must be a string");
        out.name = nameIt->get<std::string>();
        if (out.name.empty()) Fail(pointer + "/name", parentPath, "the name is empty");
        if (out.name.find('/') != std::string::npos)
            Fail(pointer + "/name", parentPath, fmt::format("the name \"{}\" contains \"/\"", out.name));
        out.path = parentPath.empty() ? out.name : parentPath + "/" + out.name;
        const std::string& path = out.path;

        for (const auto& [key, value] : v.items()) {
            const std::string at = pointer + "/" + detail::PointerToken(key);
            if (key == "name") continue;
            if (key == "active") {
                if (!value.is_boolean())
                    Fail(at, path,
                         fmt::format("expected true or false, found {}", detail::JsonKindOf(value)));
                out.active = value.get<bool>();
            } else if (key == "layer") {
                // An unsigned value above int64's maximum turns negative in get<std::int64_t>, so
                // the lower bound refuses it.
                if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
                    value.get<std::int64_t>() > 31)
                    Fail(at, path, "the layer must be an integer from 0 to 31");
                out.layer = value.get<int>();
            } else if (key == "position") {
                out.position = ReadVec3(value, at, path);
            } else if (key == "scale") {
                out.scale = ReadVec3(value, at, path);
            } else if (key == "rotation") {
                const auto q = ReadNumbers(value, 4, at, path);
                const glm::quat rotation(q[3], q[0], q[1], q[2]);  // stored as x, y, z, w
                // The array [0, 0, 0, 2] has length 2 and is normalized to the identity, while [0,
                // 0, 0, 0] has no direction to normalize and is refused.
                if (glm::length(rotation) < 1e-6f)
                    Fail(at, path, "the rotation is not a rotation (zero quaternion)");
                out.rotation = glm::normalize(rotation);
            } else if (key == "components") {
                if (!value.is_array())
                    Fail(at, path, fmt::format("expected an array, found {}", detail::JsonKindOf(value)));
                for (std::size_t i = 0; i < value.size(); ++i)
                    out.components.push_back(ReadComponent(value[i], at + "/" + std::to_string(i), path));
            } else if (key == "children") {
                if (!value.is_array())
                    Fail(at, path, fmt::format("expected an array, found {}", detail::JsonKindOf(value)));
                // Sized once before the loop, so no child moves while its own subtree is being
                // read into it.
                out.children.resize(value.size());
                for (std::size_t i = 0; i < value.size(); ++i)
                    ReadObject(value[i], at + "/" + std::to_string(i), path, out.children[i]);
            } else {
                Fail(at, path, fmt::format("unknown key \"{}\"", key));
            }
        }
    }

    // Runs every component's reader against the finished tree, so that references to objects
    // later in the document resolve too.
    void ValidateFields(const DocumentTree& tree, const ObjectNode& node) {
        detail::RefScope scope{&tree, nullptr, nullptr};
        for (const ComponentNode& c : node.components) {
            const std::string fieldsPointer = c.pointer + "/fields";
            detail::FieldContext context{&c.fields, document, fieldsPointer, node.path, &scope};
            context.spriteReferences = spriteReferences;
            FieldReader reader(context);
            // The reader needs a component to write into. This one is made for the check alone and
            // is dropped at the end of the round.
            const std::unique_ptr<Component> probe = c.entry->make();
            try {
                if (c.entry->read) c.entry->read(*probe, reader);
            } catch (const DocumentError&) {
                throw;
            } catch (const std::exception& e) {
                Fail(fieldsPointer, node.path, fmt::format("component \"{}\": {}", c.type, e.what()));
            }
            reader.CheckAllRead();
        }
        for (const ObjectNode& child : node.children) ValidateFields(tree, child);
    }

private:
    std::vector<float> ReadNumbers(const json& v, std::size_t n, const std::string& at,
                                   const std::string& path) {
        if (!v.is_array() || v.size() != n) Fail(at, path, fmt::format("expected an array of {} numbers", n));
        std::vector<float> out;
        for (const json& e : v) {
            if (!e.is_number()) Fail(at, path, fmt::format("expected an array of {} numbers", n));
            const double d = e.get<double>();
            // Tested as a double, before the cast: 1e39 fits a double but lies above float's
            // maximum of about 3.4e38, and casting it would be undefined.
            if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
                Fail(at, path, "a number is out of range for a float");
            out.push_back(static_cast<float>(d));
        }
        return out;
    }

    glm::vec3 ReadVec3(const json& v, const std::string& at, const std::string& path) {
        const auto n = ReadNumbers(v, 3, at, path);
        return {n[0], n[1], n[2]};
    }

    // Turns one entry of a "components" array into a node. A missing "fields" leaves the node's
    // default empty object, so ValidateFields treats it like an empty one in the document.
    ComponentNode ReadComponent(const json& v, const std::string& at, const std::string& path) {
        if (!v.is_object())
            Fail(at, path, fmt::format("expected a component object, found {}", detail::JsonKindOf(v)));
        ComponentNode c;
        c.pointer = at;
        const auto typeIt = v.find("type");
        if (typeIt == v.end() || !typeIt->is_string()) Fail(at, path, "a component needs a \"type\" string");
        c.type = typeIt->get<std::string>();
        c.entry = ComponentRegistry::Find(c.type);
        if (!c.entry) Fail(at + "/type", path, fmt::format("unknown component type \"{}\"", c.type));
        for (const auto& [key, value] : v.items()) {
            const std::string keyAt = at + "/" + detail::PointerToken(key);
            if (key == "type") continue;
            if (key == "enabled") {
                if (!value.is_boolean()) Fail(keyAt, path, "expected true or false");
                c.enabled = value.get<bool>();
            } else if (key == "fields") {
                if (!value.is_object())
                    Fail(keyAt, path, fmt::format("expected an object, found {}", detail::JsonKindOf(value)));
                // A copy, because the parsed JSON is a local of Parse while the tree lives on in
                // the finished ObjectDocument.
                c.fields = value;
            } else {
                Fail(keyAt, path, fmt::format("unknown key \"{}\"", key));
            }
        }
        return c;
    }

    std::string document;
    std::size_t depth = 0;  // objects being read, the current one included
};

// "line L, column C" of the 1-based byte offset that nlohmann reports (the byte it stopped at).
std::string TextPosition(std::string_view text, std::size_t byte) {
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return fmt::format("line {}, column {}", line, column);
}

// Adds the list itself and then what lies below: a root with two children, one of which has a
// child, gives 1 + 2 + 1 = 4.
std::size_t CountObjects(const std::vector<ObjectNode>& list) {
    std::size_t n = list.size();
    for (const ObjectNode& o : list) n += CountObjects(o.children);
    return n;
}

}  // namespace

// Works in two passes: first all objects are read into the tree, then the fields of their
// components are checked against it. The first fault throws, so a document is returned only when
// both passes succeed.
std::shared_ptr<const ObjectDocument> ObjectDocument::Parse(std::string_view text, std::string documentName) {
    Parser parser(documentName);
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        // nlohmann's text starts with its own error id; line and column are what help a reader.
        parser.Fail("", "", fmt::format("invalid JSON at {}", TextPosition(text, e.byte)));
    } catch (const json::out_of_range&) {  // a number beyond double's range, such as 1e400
        parser.Fail("", "", "invalid JSON: a number is out of range");
    }
    auto tree = std::make_unique<DocumentTree>();
    tree->name = documentName;
    if (!root.is_object())
        parser.Fail("", "", fmt::format("expected an object, found {}", detail::JsonKindOf(root)));
    // The "objects" key alone decides the kind. An object that has both it and "name" is taken for
    // a scene, where "name" is an unknown key.
    if (root.contains("objects")) {
        tree->isScene = true;
        for (const auto& [key, unused] : root.items()) {
            (void)unused;
            if (key != "objects")
                parser.Fail("/" + detail::PointerToken(key), "",
                            fmt::format("unknown key \"{}\" in a scene", key));
        }
        const json& objects = root["objects"];
        if (!objects.is_array()) parser.Fail("/objects", "", "expected an array of objects");
        tree->roots.resize(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            parser.ReadObject(objects[i], "/objects/" + std::to_string(i), "", tree->roots[i]);
    } else {
        tree->roots.resize(1);
        parser.ReadObject(root, "", "", tree->roots[0]);
    }
    // Set before the validating pass, which hands it to the readers. That pass visits an object's
    // components before its children, and this sets the order in which sprites are noted.
    parser.spriteReferences = &tree->spriteReferences;
    for (const ObjectNode& r : tree->roots) parser.ValidateFields(*tree, r);
    // The constructor is private and std::make_shared could not call it, hence the plain new.
    return std::shared_ptr<const ObjectDocument>(new ObjectDocument(std::move(tree)));
}

ObjectDocument::ObjectDocument(std::unique_ptr<detail::DocumentTree> tree) : tree(std::move(tree)) {}
// Defined here, where DocumentTree is complete: the public header only declares it, and unique_ptr
// needs the full type to delete it.
ObjectDocument::~ObjectDocument() = default;

const std::string& ObjectDocument::GetName() const {
    return tree->name;
}

bool ObjectDocument::IsScene() const {
    return tree->isScene;
}

const std::vector<SpriteReference>& ObjectDocument::GetSpriteReferences() const {
    return tree->spriteReferences;
}

std::size_t ObjectDocument::GetObjectCount() const {
    // Walks the whole tree on each call; nothing is cached.
    return CountObjects(tree->roots);
}

}  // namespace engine
