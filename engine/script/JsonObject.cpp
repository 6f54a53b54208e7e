/*
 * Converts JSON text into Lua values or instances of interpreted classes. ToObject parses the
 * text, then PushJson walks the parsed tree, passing an object that has a class to PushInstance,
 * which calls PushJson again for each value. All results travel on the Lua stack: either helper
 * leaves exactly one new value on top, and the callers' indexing depends on that.
 * RedirectJsonToObject makes ToObject reachable from Lua under the mapper's names, while
 * JsonToObject runs the same function from C++ in a protected call.
 */
#include "engine/script/JsonObject.h"

#include <string>

#include <nlohmann/json.hpp>

#include "engine/script/Domain.h"
#include "engine/script/detail/Watchdog.h"

namespace engine::script {

namespace {

using Json = nlohmann::json;

// `classIndex` must be an absolute stack index, since pushes would shift a relative one; 0 means
// no class.
void PushJson(Domain& domain, lua_State* L, const Json& j, int classIndex);

// Creates an instance of the class at `classIndex` and fills it from the object `j`.
void PushInstance(Domain& domain, lua_State* L, const Json& j, int classIndex) {
    lua_getfield(L, classIndex, "New");
    lua_call(L, 0, 1);
    const int object = lua_gettop(L);
    const bool hasFields = lua_getfield(L, classIndex, "__fields") == LUA_TTABLE;
    const int fields = lua_gettop(L);
    for (const auto& [key, value] : j.items()) {
        int nested = 0;
        if (hasFields && value.is_object() && lua_getfield(L, fields, key.c_str()) == LUA_TSTRING) {
            const Type type = domain.FindType(lua_tostring(L, -1));
            lua_pop(L, 1);
            if (type) {
                type.table.Push(L);
                nested = lua_gettop(L);
            }
        } else if (hasFields && value.is_object()) {
            // The lookup in the condition above ran and pushed something that is not a string, so
            // it still has to come off.
            lua_pop(L, 1);
        }
        PushJson(domain, L, value, nested);
        // The class table lies under the converted value. Removing it leaves the value on top,
        // where lua_setfield takes it, and keeps the stack level from key to key.
        if (nested) lua_remove(L, nested);
        lua_setfield(L, object, key.c_str());
    }
    lua_settop(L, object);
}

void PushJson(Domain& domain, lua_State* L, const Json& j, int classIndex) {
    // Runs again at every nesting level, so deep input grows the stack or raises a Lua error
    // instead of overrunning it.
    luaL_checkstack(L, 8, "JSON nesting too deep");
    switch (j.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            lua_pushnil(L);
            break;
        case Json::value_t::boolean:
            lua_pushboolean(L, j.get<bool>());
            break;
        case Json::value_t::number_integer:
            lua_pushinteger(L, j.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            // Values above the signed range keep their bits and come out negative:
            // 18446744073709551615 becomes -1.
            lua_pushinteger(L, static_cast<lua_Integer>(j.get<std::uint64_t>()));
            break;
        case Json::value_t::number_float:
            lua_pushnumber(L, j.get<double>());
            break;
        case Json::value_t::string: {
            const auto& s = j.get_ref<const std::string&>();
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case Json::value_t::binary:
            lua_pushnil(L);
            break;
        case Json::value_t::array: {
            lua_createtable(L, static_cast<int>(j.size()), 0);
            lua_Integer i = 1;
            for (const Json& item : j) {
                // Elements get no class, so objects inside an array become plain tables. A null
                // still uses up its index: [1,null,3] stores 3 at index 3.
                PushJson(domain, L, item, 0);
                lua_rawseti(L, -2, i++);
            }
            break;
        }
        case Json::value_t::object:
            if (classIndex) {
                PushInstance(domain, L, j, classIndex);
            } else {
                lua_createtable(L, 0, static_cast<int>(j.size()));
                for (const auto& [key, value] : j.items()) {
                    PushJson(domain, L, value, 0);
                    lua_setfield(L, -2, key.c_str());
                }
            }
            break;
    }
}

// ToObject(json [, class])
int ToObject(lua_State* L) {
    std::size_t n = 0;
    const char* text = luaL_checklstring(L, 1, &n);
    int classIndex = 0;
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TTABLE);
        lua_getfield(L, 2, "__isclass");
        if (!lua_toboolean(L, -1)) return luaL_argerror(L, 2, "interpreted class expected");
        lua_pop(L, 1);
        classIndex = 2;
    }
    Json j;
    std::string message;
    try {
        j = Json::parse(text, text + n);
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Raised outside the handler from a copied message; an empty message means the parse
    // succeeded.
    if (!message.empty()) return luaL_error(L, "ToObject: %s", message.c_str());
    Domain& domain = Domain::From(L);
    // PushJson ignores the class for anything but an object, so a mismatch has to be caught here.
    if (classIndex && !j.is_object()) return luaL_error(L, "ToObject: a class needs a JSON object");
    PushJson(domain, L, j, classIndex);
    return 1;
}

}  // namespace

void RedirectJsonToObject(Domain& domain, std::string_view mapperPath) {
    for (const char* name : {"ToObject", "ToObjectFromReader", "ToObjectFromTextReader"}) {
        domain.Redirect(std::string(mapperPath) + "." + name, &ToObject);
    }
    // Make the names reachable even when no binding of the mapper exists yet.
    lua_State* L = domain.State();
    domain.PushPath(mapperPath);
    for (const char* name : {"ToObject", "ToObjectFromReader", "ToObjectFromTextReader"}) {
        // A member that already exists is kept; only missing names are filled in.
        if (lua_getfield(L, -1, name) == LUA_TNIL) {
            lua_pop(L, 1);
            PushRawFunction(L, &ToObject, name);
            domain.InstallMember(-2, std::string(mapperPath) + "." + name, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

Ref JsonToObject(Domain& domain, const Type& cls, std::string_view json) {
    lua_State* L = domain.State();
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, detail::CoreOf(L).tracebackRef);
    lua_pushcfunction(L, &ToObject);
    lua_pushlstring(L, json.data(), json.size());
    if (cls) {
        cls.table.Push(L);
    } else {
        lua_pushnil(L);
    }
    detail::StateCore& core = detail::CoreOf(L);
    detail::WatchScope watch(core, L);
    // With top = 3 the handler is at 4, the function at 5 and the arguments at 6 and 7; the call
    // replaces 5 to 7 with one result.
    if (lua_pcall(L, 2, 1, top + 1) != LUA_OK) {
        // The error is read from the stack before the reset below discards it.
        ScriptError error = detail::ErrorFromStack(L, -1);
        lua_settop(L, top);
        detail::ThrowCallError(core, std::move(error));
    }
    Ref r = Ref::Pop(L);
    lua_settop(L, top);
    return r;
}

}  // namespace engine::script
