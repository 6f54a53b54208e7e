#include "engine/serialize/ComponentRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "engine/serialize/detail/DocumentTree.h"

namespace engine {
namespace {

struct Table {
    std::shared_mutex mutex;
    std::map<std::string, std::shared_ptr<const ComponentRegistry::Entry>, std::less<>> entries;
};

Table& GetTable() {
    static Table table;
    return table;
}

}  // namespace

void ComponentRegistry::Add(std::shared_ptr<const Entry> entry) {
    if (entry->typeName.empty()) throw std::invalid_argument("a component type needs a name");
    Table& t = GetTable();
    std::unique_lock lock(t.mutex);
    const std::string name = entry->typeName;
    if (!t.entries.emplace(name, std::move(entry)).second)
        throw std::invalid_argument(fmt::format("component type \"{}\" is already registered", name));
}

bool ComponentRegistry::Unregister(std::string_view typeName) {
    Table& t = GetTable();
    std::unique_lock lock(t.mutex);
    const auto it = t.entries.find(typeName);
    if (it == t.entries.end()) return false;
    t.entries.erase(it);
    return true;
}

bool ComponentRegistry::IsRegistered(std::string_view typeName) {
    return Find(typeName) != nullptr;
}

std::shared_ptr<const ComponentRegistry::Entry> ComponentRegistry::Find(std::string_view typeName) {
    Table& t = GetTable();
    std::shared_lock lock(t.mutex);
    const auto it = t.entries.find(typeName);
    return it == t.entries.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::GetTypeNames() {
    Table& t = GetTable();
    std::shared_lock lock(t.mutex);
    std::vector<std::string> names;
    for (const auto& [name, unused] : t.entries) names.push_back(name);
    return names;
}

void ComponentRegistry::Validate(std::string_view typeName, std::string_view fieldsJson) {
    const std::string document(typeName);
    const auto entry = Find(typeName);
    if (!entry) throw DocumentError(document, "", "", fmt::format("unknown component type \"{}\"", typeName));
    nlohmann::json fields;
    try {
        fields = nlohmann::json::parse(fieldsJson);
    } catch (const nlohmann::json::exception& e) {  // parse_error, or out_of_range for "1e400"
        throw DocumentError(document, "", "", fmt::format("invalid JSON: {}", e.what()));
    }
    if (!fields.is_object()) throw DocumentError(document, "", "", "the fields must be a JSON object");
    detail::FieldContext context{&fields, document, "", "", nullptr};
    FieldReader reader(context);
    const std::unique_ptr<Component> probe = entry->make();
    try {
        if (entry->read) entry->read(*probe, reader);
    } catch (const DocumentError&) {
        throw;
    } catch (const std::exception& e) {
        throw DocumentError(document, "", "", e.what());
    }
    reader.CheckAllRead();
}

}  // namespace engine
