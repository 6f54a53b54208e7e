#include "engine/serialize/DocumentError.h"

#include <fmt/format.h>

namespace engine {
namespace {

std::string Compose(const std::string& document, const std::string& place, const std::string& objectPath,
                    const std::string& reason) {
    std::string text = document.empty() ? std::string("document") : document;
    text += ": ";
    text += place.empty() ? std::string("(top level)") : place;
    if (!objectPath.empty()) text += fmt::format(" (object \"{}\")", objectPath);
    text += ": ";
    text += reason;
    return text;
}

}  // namespace

DocumentError::DocumentError(std::string document, std::string place, std::string objectPath,
                             const std::string& reason)
    : std::runtime_error(Compose(document, place, objectPath, reason)),
      document(std::move(document)),
      place(std::move(place)),
      objectPath(std::move(objectPath)),
      reason(reason) {}

}  // namespace engine
