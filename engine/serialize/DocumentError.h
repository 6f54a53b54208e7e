#pragma once
// The failure of a template or scene document: bad JSON, a wrong structure, an unknown component
// type, a field a reader refuses, or a reference that resolves to nothing.
#include <stdexcept>
#include <string>

namespace engine {

class DocumentError : public std::runtime_error {
public:
    // `place` is a JSON pointer into the document ("/children/1/components/0/fields/speed"), empty
    // for the document as a whole; `objectPath` is the slash path of the object concerned, if any.
    // The message reads: <document>: <place> (object "<path>"): <reason>.
    DocumentError(std::string document, std::string place, std::string objectPath, const std::string& reason);

    const std::string& GetDocument() const { return document; }
    const std::string& GetPlace() const { return place; }
    const std::string& GetObjectPath() const { return objectPath; }
    const std::string& GetReason() const { return reason; }

private:
    std::string document;
    std::string place;
    std::string objectPath;
    std::string reason;
};

}  // namespace engine
