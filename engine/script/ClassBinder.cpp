#include <cxxabi.h>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <unordered_set>

#include "engine/script/Domain.h"

namespace engine::script::detail {

std::string Demangled(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : type.name();
    std::free(text);
    return out;
}

const char* InternName(std::string_view name) {
    static std::unordered_set<std::string> names;  // node-based: c_str() stays valid
    return names.emplace(name).first->c_str();
}

std::string DestroyedObjectName(const BoxHeader* h) {
    if (!h->tracked) return {};
    return QuotedName(reinterpret_cast<const TrackedBox*>(h)->life.LastName());
}

namespace {

// Private fields of a bound class's metatable.
constexpr const char* kTableKeys[] = {".class", ".methods", ".getters", ".setters"};

char kClassTables;  // key in a class table: light userdata of its ObjectClass

// The name of the member at `key` for messages (a non-string key reads as "?").
const char* MemberName(lua_State* L, int key) {
    return lua_type(L, key) == LUA_TSTRING ? lua_tostring(L, key) : "?";
}

[[noreturn]] void RaiseDestroyed(lua_State* L, const BoxHeader* h, const char* action, const char* member) {
    const std::string name = DestroyedObjectName(h);
    luaL_error(L, "%s%s was destroyed: cannot %s '%s'", h->tag->name, name.c_str(), action, member);
    std::abort();
}

int GcBox(lua_State* L) {
    auto* h = static_cast<BoxHeader*>(lua_touserdata(L, 1));
    if (h && h->magic == kBoxMagic && h->object) {
        if (h->kind == BoxKind::Shared) {
            reinterpret_cast<SharedBox*>(h)->owner.~shared_ptr<void>();
        } else if (h->kind == BoxKind::Owned && h->tag->destroyValue) {
            h->tag->destroyValue(h->object);
        }
        h->object = nullptr;
    }
    return 0;
}

int ToStringBox(lua_State* L) {
    auto* h = static_cast<BoxHeader*>(lua_touserdata(L, 1));
    if (!Live(h)) {
        lua_pushfstring(L, "%s%s (destroyed)", h->tag->name, DestroyedObjectName(h).c_str());
        return 1;
    }
    lua_pushfstring(L, "%s: %p", h->tag->name, h->object);
    return 1;
}

int EqualBoxes(lua_State* L) {
    BoxHeader* a = HeaderAt(L, 1);
    BoxHeader* b = HeaderAt(L, 2);
    lua_pushboolean(L, a && b && Live(a) && Live(b) == Live(a));
    return 1;
}

// __index once properties exist: getters first (the per-frame reads of positions and values), then
// methods. A getter bound from C++ is a light userdata holding its thunk, called right here with
// self at index 1 (and the key at 2, which the thunk does not read); a redirected getter is a Lua
// function, called normally.
int IndexWithProperties(lua_State* L) {
    lua_pushvalue(L, 2);
    const int kind = lua_rawget(L, lua_upvalueindex(2));
    if (kind == LUA_TNIL) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        return 1;
    }
    auto* h = static_cast<BoxHeader*>(lua_touserdata(L, 1));
    if (h && h->magic == kBoxMagic && !Live(h)) RaiseDestroyed(L, h, "read", MemberName(L, 2));
    if (kind == LUA_TLIGHTUSERDATA) {
        const auto* getter = static_cast<const PropertyAccess*>(lua_touserdata(L, -1));
        lua_settop(L, 2);
        return getter->call(L);
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

int NewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    const int kind = lua_rawget(L, lua_upvalueindex(1));
    BoxHeader* h = HeaderAt(L, 1);
    if (kind == LUA_TNIL) {
        return luaL_error(L, "cannot set '%s' on %s", luaL_tolstring(L, 2, nullptr), h ? h->tag->name : "?");
    }
    if (h && !Live(h)) RaiseDestroyed(L, h, "set", MemberName(L, 2));
    if (kind == LUA_TLIGHTUSERDATA) {
        const auto* setter = static_cast<const PropertyAccess*>(lua_touserdata(L, -1));
        if (!setter->accepts(L, 3)) {
            const std::string type = setter->type();
            BoxHeader* value = HeaderAt(L, 3);
            return luaL_error(L, "bad value for '%s' of %s (%s expected, got %s)", MemberName(L, 2),
                              h ? h->tag->name : "?", type.c_str(),
                              value ? value->tag->name : luaL_typename(L, 3));
        }
        // The setter thunk reads self at 1 and the value at 2.
        lua_pop(L, 1);
        lua_remove(L, 2);
        return setter->call(L);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

int CallClass(lua_State* L) {
    // Class(...) -> Class.New(...): drop the class table argument.
    lua_getfield(L, 1, "New");
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void PushMetatableOrNil(lua_State* L, const TypeTag& tag) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &tag);
}

}  // namespace

void PushMetatable(lua_State* L, const TypeTag& tag) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &tag) != LUA_TTABLE) {
        lua_pop(L, 1);
        std::string name = tag.name;
        if (name == "?" && tag.pointerType) {
            name = Demangled(*tag.pointerType);
            if (!name.empty() && name.back() == '*') name.pop_back();
        }
        luaL_error(L, "C++ type %s is not bound in this domain", name.c_str());
    }
}

namespace {
// Registry key of a class's finalizing twin: one byte past its tag (never a tag itself).
const void* TwinKey(const TypeTag& tag) {
    return reinterpret_cast<const char*>(&tag) + 1;
}

// Copies the plain metatable's fields into the twin (the method tables are shared, so only the
// metatable's own fields can differ) and keeps its __gc.
void FillTwin(lua_State* L, int plain, int twin) {
    lua_pushnil(L);
    while (lua_next(L, plain)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, twin);
    }
    lua_pushcfunction(L, &GcBox);
    lua_setfield(L, twin, "__gc");
}

// After a change of a class's own metatable fields, the twin (if made) follows.
void SyncTwin(lua_State* L, const TypeTag& tag) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, TwinKey(tag)) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    PushMetatable(L, tag);
    FillTwin(L, lua_gettop(L), lua_gettop(L) - 1);
    lua_pop(L, 2);
}
}  // namespace

void PushFinalizingMetatable(lua_State* L, const TypeTag& tag) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, TwinKey(tag)) == LUA_TTABLE) return;
    lua_pop(L, 1);
    PushMetatable(L, tag);
    lua_createtable(L, 0, 12);
    FillTwin(L, lua_gettop(L) - 1, lua_gettop(L));
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, TwinKey(tag));
    lua_remove(L, -2);
}

void RaiseWrongObject(lua_State* L, int index, const TypeTag& want) {
    BoxHeader* h = HeaderAt(L, index);
    if (h && !Live(h))
        luaL_argerror(L, index,
                      lua_pushfstring(L, "%s%s was destroyed", h->tag->name, DestroyedObjectName(h).c_str()));
    const char* got = h ? h->tag->name : luaL_typename(L, index);
    luaL_argerror(L, index, lua_pushfstring(L, "%s expected, got %s", want.name, got));
    std::abort();
}

void CreateClass(Domain& domain, TypeTag& tag, std::string_view name) {
    lua_State* L = domain.State();
    StackGuard guard(L);
    PushMetatableOrNil(L, tag);
    const bool exists = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (exists) throw std::logic_error("class " + std::string(name) + " is bound twice in one domain");
    if (std::string_view(tag.name) == "?") tag.name = InternName(name);

    lua_createtable(L, 0, 12);  // metatable
    const int mt = lua_gettop(L);
    domain.PushPath(name);
    lua_setfield(L, mt, kTableKeys[0]);
    for (int i = 1; i <= 3; ++i) {
        lua_newtable(L);
        lua_setfield(L, mt, kTableKeys[i]);
    }
    lua_pushstring(L, tag.name);
    lua_setfield(L, mt, "__name");
    lua_getfield(L, mt, kTableKeys[1]);
    lua_setfield(L, mt, "__index");  // plain method table until a property exists: a raw lookup
    lua_getfield(L, mt, kTableKeys[3]);
    lua_pushcclosure(L, &NewIndex, 1);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, &ToStringBox);
    lua_setfield(L, mt, "__tostring");
    lua_pushcfunction(L, &EqualBoxes);
    lua_setfield(L, mt, "__eq");
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &tag);

    // The class table constructs when called.
    lua_getfield(L, mt, kTableKeys[0]);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &CallClass);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_pop(L, 2);
}

void PushClassTable(lua_State* L, const TypeTag& tag, int which) {
    PushMetatable(L, tag);
    lua_getfield(L, -1, kTableKeys[which]);
    if (which == 2) {
        // The first property switches __index to the function that also consults getters.
        lua_getfield(L, -2, "__index");
        const bool plain = lua_type(L, -1) == LUA_TTABLE;
        lua_pop(L, 1);
        if (plain) {
            lua_getfield(L, -2, kTableKeys[1]);
            lua_pushvalue(L, -2);
            lua_pushcclosure(L, &IndexWithProperties, 2);
            lua_setfield(L, -3, "__index");
            SyncTwin(L, tag);
        }
    }
    lua_remove(L, -2);
}

void InheritClass(Domain& domain, const TypeTag& derived, const TypeTag& base) {
    lua_State* L = domain.State();
    StackGuard guard(L);
    for (int which = 1; which <= 3; ++which) {
        PushClassTable(L, base, which);
        PushClassTable(L, derived, which);
        lua_pushnil(L);
        while (lua_next(L, -3)) {  // base, derived, key, value
            lua_pushvalue(L, -2);
            if (lua_rawget(L, -4) == LUA_TNIL) {  // the derived class's own members win
                lua_pop(L, 1);
                lua_pushvalue(L, -2);
                lua_pushvalue(L, -2);
                lua_rawset(L, -5);
                lua_pop(L, 1);
            } else {
                lua_pop(L, 2);
            }
        }
        lua_pop(L, 2);
    }
}

void RegisterObjectClass(Domain& domain, const std::type_info& type, const ObjectClass& entry) {
    domain.Classes().Add(type, entry);
    const ObjectClass* stored = domain.Classes().ByTag(entry.tag);
    lua_State* L = domain.State();
    StackGuard guard(L);
    // Kept in the class table under a key no Lua code can spell.
    PushClassTable(L, *entry.tag, 0);
    lua_pushlightuserdata(L, const_cast<ObjectClass*>(stored));
    lua_rawsetp(L, -2, &kClassTables);
    lua_pop(L, 1);
}

const ObjectClass* ObjectClassAt(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return nullptr;
    lua_rawgetp(L, index, &kClassTables);
    auto* entry = static_cast<const ObjectClass*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return entry;
}

int DispatchConstructor(lua_State* L) {
    const auto* set = static_cast<const ConstructorSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    for (const ConstructorSet::Entry& e : set->entries) {
        if (e.matches(L, 1)) return e.construct(L);
    }
    RaiseNoOverload(L, 1);
}

}  // namespace engine::script::detail
