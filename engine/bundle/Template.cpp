/*
 * Parses an entry's bytes into a document once, then builds a fresh object tree from it on each
 * Instantiate call until Release drops the document.
 */
#include "engine/bundle/Template.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"

namespace engine {

SceneObject* Template::Instantiate(Node* parent) const {
    // Callers may still hold the template after Release, which leaves the document null.
    if (!document)
        throw std::logic_error(fmt::format("template \"{}\" was unloaded with its bundle", GetName()));
    return document->Instantiate(parent);
}

std::shared_ptr<Asset> Template::Decode(const AssetSource& source) {
    const std::string label = source.Label();
    auto document = ObjectDocument::Parse(
        std::string_view(reinterpret_cast<const char*>(source.bytes.data()), source.bytes.size()), label);
    // Parsing alone does not rule out a scene document, so the kind is checked before a Template
    // is made.
    if (document->IsScene())
        throw DocumentError(label, "", "", "a template must be one object tree, not a scene document");
    return std::make_shared<Template>(std::string(source.name), std::move(document));
}

}  // namespace engine
