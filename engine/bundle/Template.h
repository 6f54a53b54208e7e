#pragma once
// A scene-object tree document (see engine/serialize/ObjectDocument.h), validated when decoded.
#include <memory>

#include "engine/bundle/Asset.h"
#include "engine/serialize/ObjectDocument.h"

namespace engine {

class Node;
class SceneObject;
struct AssetSource;

class Template : public Asset {
public:
    static constexpr std::string_view kTypeName = "Template";
    Template(std::string name, std::shared_ptr<const ObjectDocument> document)
        : Asset(std::move(name)), document(std::move(document)) {}

    std::string_view GetTypeName() const override { return kTypeName; }
    // A new tree under `parent` (or a root of the active scene), owned by its scene. Each call
    // makes a new copy. Throws std::logic_error once the template has been unloaded with its
    // bundle, and DocumentError when a field reader fails now.
    SceneObject* Instantiate(Node* parent = nullptr) const;
    // nullptr once unloaded.
    const std::shared_ptr<const ObjectDocument>& GetDocument() const { return document; }

    // A template document (not a scene); throws DocumentError naming "<bundle>/<entry>".
    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override { document.reset(); }

private:
    std::shared_ptr<const ObjectDocument> document;
};

}  // namespace engine
