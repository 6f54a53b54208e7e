// The interpreted side of the row parser: rows of classes declared in the hot-fix package.
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/script/Domain.h"
#include "shell/app/CLog.h"
#include "shell/config/ConfigUtils.h"

namespace Orn {
namespace {

using engine::script::Domain;
using engine::script::Ref;

template <class T>
inline constexpr bool ConfigUtils_IsVector = false;
template <class T>
inline constexpr bool ConfigUtils_IsVector<std::vector<T>> = true;

template <class T>
void PushSequence(lua_State* L, const std::vector<T>& values);

void PushValue(lua_State* L, const ConfigValue& value);

template <class T>
void PushElement(lua_State* L, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        lua_pushlstring(L, value.data(), value.size());
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::vector<bool>::const_reference>) {
        lua_pushboolean(L, static_cast<bool>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
    } else if constexpr (std::is_integral_v<T>) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
    } else {
        PushSequence(L, value);
    }
}

template <class T>
void PushSequence(lua_State* L, const std::vector<T>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    lua_Integer i = 1;
    for (const auto& value : values) {
        PushElement<T>(L, value);
        lua_rawseti(L, -2, i++);
    }
}

void PushValue(lua_State* L, const ConfigValue& value) {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                lua_pushnil(L);
            } else if constexpr (std::is_same_v<V, DateTime>) {
                lua_pushnumber(L, std::chrono::duration<double>(v.time_since_epoch()).count());
            } else if constexpr (ConfigUtils_IsVector<V>) {
                PushSequence(L, v);
            } else {
                PushElement<V>(L, v);
            }
        },
        value);
}

// The cells of a Lua sequence; a value that is not a text is an error naming its place.
std::vector<std::optional<std::string>> CellsAt(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE)
        throw std::runtime_error(std::string("ConfigUtils.ToObject takes a list of cell texts, not a ") +
                                 luaL_typename(L, index));
    std::vector<std::optional<std::string>> cells;
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
    for (lua_Integer i = 1; i <= n; ++i) {
        const int type = lua_rawgeti(L, index, i);
        if (type == LUA_TNIL) {
            cells.emplace_back(std::nullopt);
        } else if (type == LUA_TSTRING) {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            cells.emplace_back(std::string(text, length));
        } else {
            lua_pop(L, 1);
            throw std::runtime_error(fmt::format("Cell {} is a {}, not a text", i, lua_typename(L, type)));
        }
        lua_pop(L, 1);
    }
    return cells;
}

}  // namespace

const ObjectMetadata& ConfigUtils::InterpretedMetadata(Domain& domain, std::string_view typeFullName) {
    if (auto it = interpreted_metadata.find(typeFullName); it != interpreted_metadata.end())
        return it->second;
    const engine::script::Type type = domain.FindType(typeFullName);
    if (!type) throw std::runtime_error("The hot-fix package has no row class " + std::string(typeFullName));
    lua_State* L = domain.State();
    ObjectMetadata metadata;
    type.table.Push(L);
    lua_getfield(L, -1, "__columns");
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 2);
        throw std::runtime_error("Row class " + std::string(typeFullName) + " has no __columns list");
    }
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        const char* column = lua_tostring(L, -1);
        const std::string_view text = column ? column : "";
        const auto colon = text.find(':');
        lua_pop(L, 1);
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
            lua_pop(L, 2);
            throw std::runtime_error(
                fmt::format("Column {} of row class {} is not \"name:Type\"", i, typeFullName));
        }
        ObjectFieldMetadata field =
            config_detail::Classify(std::string(text.substr(0, colon)), std::string(text.substr(colon + 1)));
        field.IsListArray = field.TypeName == "List<Int32[]>";
        field.IsListListArray = field.TypeName == "List<List<Int32[]>>";
        metadata.FieldInfo.push_back(std::move(field));
    }
    lua_pop(L, 2);
    return interpreted_metadata.emplace(std::string(typeFullName), std::move(metadata)).first->second;
}

Ref ConfigUtils::ReadInterpreted(Domain& domain, std::string_view typeFullName, const ConfigCells& args) {
    const ObjectMetadata& metadata = InterpretedMetadata(domain, typeFullName);
    Ref instance = domain.Instantiate(typeFullName);
    lua_State* L = domain.State();
    for (std::size_t j = 0; j < metadata.FieldInfo.size(); ++j) {
        const ObjectFieldMetadata& field = metadata.FieldInfo[j];
        if (j >= args.size())
            throw ConfigValueError(
                fmt::format("The row has {} cells: field {} ({}) has none", args.size(), field.Name, j));
        instance.Push(L);
        if (field.IsLang) {
            const CellText cell = args[j];
            const engine::script::Value text[] = {engine::script::Value(std::string(cell.value_or("")))};
            Ref lang = domain.Instantiate(field.TypeName, text);
            if (!lang) {
                lua_pop(L, 1);
                throw std::runtime_error("The hot-fix package has no class " + field.TypeName);
            }
            lang.Push(L);
        } else {
            ConfigValue value;
            try {
                value = ParseCell(field, args[j]);
            } catch (const ConfigValueError& error) {
                lua_pop(L, 1);
                throw ConfigValueError(fmt::format("Field {} (cell {}): {}", field.Name, j, error.what()));
            }
            PushValue(L, value);
        }
        lua_setfield(L, -2, field.Name.c_str());
        lua_pop(L, 1);
    }
    return instance;
}

Ref ConfigUtils::ToObject(std::string_view typeFullName, const ConfigCells& args) {
    if (!appDomain)
        throw std::logic_error("ConfigUtils has no interpreter domain: call RegisterInterpreterRedirection");
    return ReadInterpreted(*appDomain, typeFullName, args);
}

int ConfigUtils::ILToObject(lua_State* L) {
    std::string error;
    try {
        Domain& domain = Domain::From(L);
        const std::string className = Domain::ClassName(L, 1);
        if (className.empty())
            throw std::runtime_error("ConfigUtils.ToObject takes a row class made by Class()");
        const auto cells = CellsAt(L, 2);
        Ref instance = ReadInterpreted(domain, className, cells);
        instance.Push(L);
        return 1;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return luaL_error(L, "%s", error.c_str());
}

void ConfigUtils::RegisterInterpreterRedirection(Domain& appdomain) {
    appDomain = &appdomain;
    appdomain.Redirect("Orn.ConfigUtils.ToObject", &ILToObject);
}

void ConfigUtils::Bind(Domain& appdomain) {
    Domain* domain = &appdomain;
    appdomain.Function("Orn.ConfigUtils.ToObject", [](lua_State*) -> int {
        throw std::logic_error(
            "ConfigUtils.ToObject needs ConfigUtils.RegisterInterpreterRedirection() first");
    });
    appdomain.Function("Orn.ConfigUtils.RegisterInterpreterRedirection",
                       [domain] { ConfigUtils::RegisterInterpreterRedirection(*domain); });
    appdomain.Function("Orn.ConfigUtils.GetValue_int", [](std::string_view s) { return GetValue_int(s); });
    appdomain.Function(
        "Orn.ConfigUtils.GetArray_int", [](std::optional<std::string> s, std::optional<std::string> sep) {
            return GetArray_int(s ? CellText(*s) : CellText(), sep && !sep->empty() ? (*sep)[0] : ';');
        });
    appdomain.Function(
        "Orn.ConfigUtils.GetArray_float", [](std::optional<std::string> s, std::optional<std::string> sep) {
            return GetArray_float(s ? CellText(*s) : CellText(), sep && !sep->empty() ? (*sep)[0] : ';');
        });
    appdomain.Function(
        "Orn.ConfigUtils.GetArray_string", [](std::optional<std::string> s, std::optional<std::string> sep) {
            return GetArray_string(s ? CellText(*s) : CellText(), sep && !sep->empty() ? (*sep)[0] : ';');
        });
    appdomain.Function("Orn.ConfigUtils.GetListArray", [](std::optional<std::string> s) {
        return GetListArray(s ? CellText(*s) : CellText());
    });
    appdomain.Function("Orn.ConfigUtils.GetListListArray", [](std::optional<std::string> s) {
        return GetListListArray(s ? CellText(*s) : CellText());
    });
}

}  // namespace Orn
