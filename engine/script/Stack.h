#pragma once
// Conversions between C++ values and the Lua stack, the base of every binding.
//
// Stack<T> has three static operations:
//   int  Push(lua_State*, value)   pushes the value, returns how many stack slots it took (1);
//   Get(lua_State*, int index)     reads an argument, raising a Lua argument error when it does
//                                  not fit (only inside a Lua call: bindings, never plain C++);
//   bool Is(lua_State*, int index) whether the slot holds a value of this type (overloads).
//
// Supported: bool, every integral and floating type, enums (as integers), const char*,
// std::string, std::string_view (valid while the value is on the stack), std::optional<T> (nil is
// empty), std::vector<T> (a sequence table), std::pair<K, V> (a table {Key = k, Value = v}), Value (the
// dynamic form below), Ref (any value), lua_State* (injected: a parameter of this type receives the calling
// thread and takes no Lua argument), std::function (Callback.h), and every class registered with
// Domain::Class or Domain::ValueType:
//   T, T&, const T&  the object in a box; pushing a T copies or moves it into a Lua-owned box;
//   T*               pushing a pointer lends it (C++ keeps ownership, nullptr is nil);
//   std::shared_ptr<T>  shared ownership with Lua.
// Every full userdata of a domain is one of our boxes (no library that creates other userdata is
// opened in a domain), which is what lets a type test read the box header directly.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Object.h"
#include "engine/script/Lua.h"
#include "engine/script/Ref.h"

namespace engine {
class Node;
}

namespace engine::script {

// The dynamic value of calls by name: nothing, a bool, an integer, a number or a text.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// One per bound C++ type, shared by all domains; its address is the type's identity and the key of
// its metatable in each domain's registry.
struct TypeTag {
    const char* name = "?";
    // Single inheritance chain used to pass a derived object where a base is expected.
    const TypeTag* base = nullptr;
    void* (*toBase)(void*) = nullptr;
    // Ends a Lua-owned value of this type in its box (null when there is nothing to run).
    void (*destroyValue)(void*) = nullptr;
    // A pointer to the C++ type (typeid of T*, which incomplete types allow), for messages about a
    // type no domain has bound (whose name is still "?").
    const std::type_info* pointerType = nullptr;
};

template <class T>
TypeTag& TagOf() {
    static TypeTag tag = [] {
        TypeTag t;
        t.pointerType = &typeid(T*);
        return t;
    }();
    return tag;
}

namespace detail {

inline constexpr std::uint32_t kBoxMagic = 0x4f524e42u;

enum class BoxKind : std::uint16_t { Value, Owned, Borrowed, Shared };

// Header at the start of every userdata we create. `object` points at the C++ object (inside the
// box for values and Lua-owned objects); it is null once the object was destroyed. A tracked box
// (one whose object the engine may destroy while Lua still holds it) is a TrackedBox: its weak
// handle decides whether the object is still there before anything touches it.
struct BoxHeader {
    std::uint32_t magic;
    BoxKind kind;
    std::uint16_t tracked;
    const TypeTag* tag;
    void* object;
};

struct TrackedBox {
    BoxHeader header;
    // The object whose life bounds the boxed one: itself for engine objects, the scene object for
    // a node.
    Handle<const Object> life;
};

// Which C++ types Lua must not outlive: engine objects (scene objects, components, assets) and
// nodes, which live exactly as long as their scene object. (Tested by pointer conversion, which is
// well-formed for types that are only declared: include the class's header where you bind it.)
template <class T, class = void>
struct Tracking {
    static constexpr bool kTracked = false;
};
template <class T>
struct Tracking<T, std::enable_if_t<std::is_convertible_v<T*, const Object*>>> {
    static constexpr bool kTracked = true;
    static const Object* Owner(const T* object) { return object; }
};
const Object* NodeOwner(const Node* node);
template <>
struct Tracking<Node> {
    static constexpr bool kTracked = true;
    static const Object* Owner(const Node* node) { return NodeOwner(node); }
};

// The box of an engine object names its most derived bound class, so that a button handed out as
// a component is a button in Lua. Returns the tag and the object viewed as that class; falls back
// to `declared` when no class below it is bound in this state.
struct Resolved {
    const TypeTag* tag;
    void* object;
};
Resolved ResolveDynamic(lua_State* L, Object* object, const std::type_info& dynamicType,
                        const TypeTag& declared, void* declaredObject);

template <class D>
Resolved ResolveBox(lua_State* L, D* object) {
    if constexpr (std::is_convertible_v<D*, const Object*>) {
        const std::type_info& dynamicType = typeid(*object);
        if (dynamicType == typeid(D)) return {&TagOf<D>(), object};
        return ResolveDynamic(L, static_cast<Object*>(object), dynamicType, TagOf<D>(), object);
    } else {
        (void)L;
        return {&TagOf<D>(), object};
    }
}

template <class T>
struct InlineBox {
    BoxHeader header;
    alignas(T) unsigned char storage[sizeof(T)];
};

struct SharedBox {
    TrackedBox base;  // `life` is set only when the header says tracked
    std::shared_ptr<void> owner;
};

inline BoxHeader* HeaderAt(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    auto* h = static_cast<BoxHeader*>(lua_touserdata(L, index));
    return h->magic == kBoxMagic ? h : nullptr;
}

// The object at `index` viewed as `want`, following the base chain; null when it is not one.
// The object of a box, or null once it was destroyed.
inline void* Live(BoxHeader* h) {
    if (!h->object) return nullptr;
    if (h->tracked && !reinterpret_cast<TrackedBox*>(h)->life) return nullptr;
    return h->object;
}

inline void* ObjectAt(lua_State* L, int index, const TypeTag& want) {
    BoxHeader* h = HeaderAt(L, index);
    if (!h || !Live(h)) return nullptr;
    void* p = h->object;
    const TypeTag* t = h->tag;
    while (t && t != &want) {
        if (!t->toBase) return nullptr;
        p = t->toBase(p);
        t = t->base;
    }
    return t ? p : nullptr;
}

// Pushes the metatable registered for `tag`; raises when the type was never registered. The plain
// metatable has no finalizer, so the collector frees boxes of it in its cheap sweep; boxes that own
// something to release (a non-trivial value, a shared pointer) take the finalizing twin instead.
void PushMetatable(lua_State* L, const TypeTag& tag);
void PushFinalizingMetatable(lua_State* L, const TypeTag& tag);
[[noreturn]] void RaiseWrongObject(lua_State* L, int index, const TypeTag& want);
// " 'Name'" for a tracked box whose object was destroyed with a name kept, else empty: the part of
// a message that says which object it was.
std::string DestroyedObjectName(const BoxHeader* h);
// " 'name'" for an error text, or nothing for an object without a name.
inline std::string QuotedName(const std::string& name) {
    return name.empty() ? name : " '" + name + "'";
}

// Lua aligns userdata memory for its own scalars and pointers only.
inline constexpr std::size_t kUserdataAlign =
    alignof(void*) < alignof(lua_Number) ? alignof(lua_Number) : alignof(void*);

template <class D, class U>
void PushInline(lua_State* L, U&& value) {
    static_assert(alignof(D) <= kUserdataAlign,
                  "over-aligned types cannot live in a Lua box; push a shared_ptr");
    auto* box = static_cast<InlineBox<D>*>(lua_newuserdatauv(L, sizeof(InlineBox<D>), 0));
    D* object = new (box->storage) D(std::forward<U>(value));
    box->header = {kBoxMagic, BoxKind::Owned, 0, &TagOf<D>(), object};
    if constexpr (!std::is_trivially_destructible_v<D>) {
        TagOf<D>().destroyValue = [](void* p) { static_cast<D*>(p)->~D(); };
        PushFinalizingMetatable(L, TagOf<D>());
    } else {
        PushMetatable(L, TagOf<D>());
    }
    lua_setmetatable(L, -2);
}

template <class T>
void PushBorrowed(lua_State* L, T* object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    using D = std::remove_cv_t<T>;
    D* mutableObject = const_cast<D*>(object);
    if constexpr (Tracking<D>::kTracked) {
        const Resolved r = ResolveBox<D>(L, mutableObject);
        auto* box = static_cast<TrackedBox*>(lua_newuserdatauv(L, sizeof(TrackedBox), 0));
        box->header = {kBoxMagic, BoxKind::Borrowed, 1, r.tag, r.object};
        new (&box->life) Handle<const Object>(Tracking<D>::Owner(object));
        PushMetatable(L, *r.tag);
    } else {
        auto* box = static_cast<BoxHeader*>(lua_newuserdatauv(L, sizeof(BoxHeader), 0));
        *box = {kBoxMagic, BoxKind::Borrowed, 0, &TagOf<D>(), mutableObject};
        PushMetatable(L, TagOf<D>());
    }
    lua_setmetatable(L, -2);
}

// A tracked box of an object already viewed as the class of `tag` (the generic component calls,
// which know the class they looked for).
inline void PushTrackedAs(lua_State* L, const TypeTag& tag, void* object, const Object* life) {
    auto* box = static_cast<TrackedBox*>(lua_newuserdatauv(L, sizeof(TrackedBox), 0));
    box->header = {kBoxMagic, BoxKind::Borrowed, 1, &tag, object};
    new (&box->life) Handle<const Object>(life);
    PushMetatable(L, tag);
    lua_setmetatable(L, -2);
}

template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    using D = std::remove_cv_t<T>;
    auto* box = static_cast<SharedBox*>(lua_newuserdatauv(L, sizeof(SharedBox), 0));
    D* raw = const_cast<D*>(object.get());
    Resolved r{&TagOf<D>(), raw};
    std::uint16_t tracked = 0;
    new (&box->base.life) Handle<const Object>();
    if constexpr (Tracking<D>::kTracked) {
        r = ResolveBox<D>(L, raw);
        box->base.life = Tracking<D>::Owner(raw);
        tracked = 1;
    }
    // Constness is the C++ side's promise; the box keeps the object as its bound class.
    new (&box->owner) std::shared_ptr<void>(std::const_pointer_cast<D>(std::move(object)));
    box->base.header = {kBoxMagic, BoxKind::Shared, tracked, r.tag, r.object};
    PushFinalizingMetatable(L, *r.tag);
    lua_setmetatable(L, -2);
}

template <class T>
struct IsSpecialClass : std::false_type {};
template <class... A>
struct IsSpecialClass<std::basic_string<A...>> : std::true_type {};
template <class... A>
struct IsSpecialClass<std::basic_string_view<A...>> : std::true_type {};
template <class T>
struct IsSpecialClass<std::optional<T>> : std::true_type {};
template <class T>
struct IsSpecialClass<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsSpecialClass<std::function<T>> : std::true_type {};
template <class T, class A>
struct IsSpecialClass<std::vector<T, A>> : std::true_type {};
template <class K, class V>
struct IsSpecialClass<std::pair<K, V>> : std::true_type {};
template <class V, class C, class A>
struct IsSpecialClass<std::map<std::string, V, C, A>> : std::true_type {};
template <class... T>
struct IsSpecialClass<std::variant<T...>> : std::true_type {};
template <>
struct IsSpecialClass<Ref> : std::true_type {};

template <class T>
inline constexpr bool kIsBoundClass = std::is_class_v<T> && !IsSpecialClass<T>::value;

}  // namespace detail

template <class T, class Enable = void>
struct Stack;

template <>
struct Stack<bool> {
    static int Push(lua_State* L, bool v) {
        lua_pushboolean(L, v);
        return 1;
    }
    static bool Get(lua_State* L, int i) {
        luaL_checktype(L, i, LUA_TBOOLEAN);
        return lua_toboolean(L, i) != 0;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static int Push(lua_State* L, T v) {
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return 1;
    }
    static T Get(lua_State* L, int i) {
        int ok = 0;
        lua_Integer v = lua_tointegerx(L, i, &ok);
        if (!ok) luaL_typeerror(L, i, "integer");
        return static_cast<T>(v);
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER && lua_isinteger(L, i); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static int Push(lua_State* L, T v) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return 1;
    }
    static T Get(lua_State* L, int i) {
        int ok = 0;
        lua_Number v = lua_tonumberx(L, i, &ok);
        if (!ok) luaL_typeerror(L, i, "number");
        return static_cast<T>(v);
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static int Push(lua_State* L, T v) { return Stack<U>::Push(L, static_cast<U>(v)); }
    static T Get(lua_State* L, int i) { return static_cast<T>(Stack<U>::Get(L, i)); }
    static bool Is(lua_State* L, int i) { return Stack<U>::Is(L, i); }
};

template <>
struct Stack<const char*> {
    static int Push(lua_State* L, const char* v) {
        if (v) {
            lua_pushstring(L, v);
        } else {
            lua_pushnil(L);
        }
        return 1;
    }
    static const char* Get(lua_State* L, int i) { return luaL_checkstring(L, i); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
};

template <>
struct Stack<std::string_view> {
    static int Push(lua_State* L, std::string_view v) {
        lua_pushlstring(L, v.data(), v.size());
        return 1;
    }
    static std::string_view Get(lua_State* L, int i) {
        std::size_t n = 0;
        const char* s = luaL_checklstring(L, i, &n);
        return {s, n};
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
};

template <>
struct Stack<std::string> {
    static int Push(lua_State* L, const std::string& v) { return Stack<std::string_view>::Push(L, v); }
    static std::string Get(lua_State* L, int i) { return std::string(Stack<std::string_view>::Get(L, i)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
};

template <class T>
struct Stack<std::optional<T>> {
    static int Push(lua_State* L, const std::optional<T>& v) {
        if (!v) {
            lua_pushnil(L);
            return 1;
        }
        return Stack<T>::Push(L, *v);
    }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return std::optional<T>(Stack<T>::Get(L, i));
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
};

template <>
struct Stack<Value> {
    static int Push(lua_State* L, const Value& v);
    // Tables, functions and userdata have no dynamic form: they read as nothing.
    static Value Get(lua_State* L, int i);
    static bool Is(lua_State*, int) { return true; }
};

template <>
struct Stack<Ref> {
    static int Push(lua_State* L, const Ref& v) {
        if (v.Valid()) {
            v.Push(L);
        } else {
            lua_pushnil(L);
        }
        return 1;
    }
    static Ref Get(lua_State* L, int i) { return lua_isnoneornil(L, i) ? Ref() : Ref(L, i); }
    static bool Is(lua_State*, int) { return true; }
};

// A sequence table (1..n) both ways; reading checks every element.
template <class T, class A>
struct Stack<std::vector<T, A>> {
    static int Push(lua_State* L, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        lua_Integer i = 1;
        for (const T& item : v) {
            Stack<T>::Push(L, item);
            lua_rawseti(L, -2, i++);
        }
        return 1;
    }
    static std::vector<T, A> Get(lua_State* L, int i) {
        luaL_checktype(L, i, LUA_TTABLE);
        i = lua_absindex(L, i);
        std::vector<T, A> out;
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        out.reserve(static_cast<std::size_t>(n));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            if (!Stack<T>::Is(L, -1))
                luaL_error(L, "element %d of the list has the wrong type", static_cast<int>(k));
            out.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
};

// A key/value pair as the table { Key = k, Value = v }.
template <class K, class V>
struct Stack<std::pair<K, V>> {
    static int Push(lua_State* L, const std::pair<K, V>& p) {
        lua_createtable(L, 0, 2);
        Stack<K>::Push(L, p.first);
        lua_setfield(L, -2, "Key");
        Stack<V>::Push(L, p.second);
        lua_setfield(L, -2, "Value");
        return 1;
    }
    static std::pair<K, V> Get(lua_State* L, int i) {
        luaL_checktype(L, i, LUA_TTABLE);
        i = lua_absindex(L, i);
        lua_getfield(L, i, "Key");
        lua_getfield(L, i, "Value");
        if (!Stack<K>::Is(L, -2) || !Stack<V>::Is(L, -1))
            luaL_error(L, "pair with a Key or Value of the wrong type");
        std::pair<K, V> out(Stack<K>::Get(L, -2), Stack<V>::Get(L, -1));
        lua_pop(L, 2);
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
};

// One of several types: the first alternative whose Is() accepts the value. (Value, the dynamic
// form with nil, keeps its own conversion above.)
template <class... T>
struct Stack<std::variant<T...>> {
    static int Push(lua_State* L, const std::variant<T...>& v) {
        return std::visit([L](const auto& x) { return script::Stack<std::decay_t<decltype(x)>>::Push(L, x); },
                          v);
    }
    static std::variant<T...> Get(lua_State* L, int i) {
        std::optional<std::variant<T...>> out;
        ((!out && Stack<T>::Is(L, i) ? (out.emplace(std::in_place_type<T>, Stack<T>::Get(L, i)), true)
                                     : false),
         ...);
        if (!out) luaL_typeerror(L, i, "a value of another type");
        return std::move(*out);
    }
    static bool Is(lua_State* L, int i) { return (false || ... || Stack<T>::Is(L, i)); }
};

// A table with text keys both ways (a record of named values, such as an event's arguments).
// Reading names the offending key: a key that is not text, or a value of the wrong type.
template <class V, class C, class A>
struct Stack<std::map<std::string, V, C, A>> {
    using Map = std::map<std::string, V, C, A>;
    static int Push(lua_State* L, const Map& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [key, value] : m) {
            Stack<V>::Push(L, value);
            lua_setfield(L, -2, key.c_str());
        }
        return 1;
    }
    static Map Get(lua_State* L, int i) {
        luaL_checktype(L, i, LUA_TTABLE);
        i = lua_absindex(L, i);
        Map out;
        lua_pushnil(L);
        while (lua_next(L, i)) {
            // lua_tolstring on a number key would turn it into text in place and break lua_next.
            if (lua_type(L, -2) != LUA_TSTRING)
                luaL_argerror(
                    L, i,
                    lua_pushfstring(L, "table keys must be strings, got a %s key", luaL_typename(L, -2)));
            std::size_t n = 0;
            const char* key = lua_tolstring(L, -2, &n);
            if (!Stack<V>::Is(L, -1))
                luaL_argerror(L, i,
                              lua_pushfstring(L, "value of key '%s' has the wrong type (%s)", key,
                                              luaL_typename(L, -1)));
            out.insert_or_assign(std::string(key, n), Stack<V>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
};

// Bound classes and value types by value or reference.
template <class T>
struct Stack<T, std::enable_if_t<detail::kIsBoundClass<T>>> {
    template <class U>
    static int Push(lua_State* L, U&& v) {
        detail::PushInline<T>(L, std::forward<U>(v));
        return 1;
    }
    static T& Get(lua_State* L, int i) {
        void* p = detail::ObjectAt(L, i, TagOf<T>());
        if (!p) detail::RaiseWrongObject(L, i, TagOf<T>());
        return *static_cast<T*>(p);
    }
    static bool Is(lua_State* L, int i) { return detail::ObjectAt(L, i, TagOf<T>()) != nullptr; }
};

template <class T>
struct Stack<T*, std::enable_if_t<detail::kIsBoundClass<std::remove_cv_t<T>>>> {
    using D = std::remove_cv_t<T>;
    static int Push(lua_State* L, T* v) {
        detail::PushBorrowed(L, v);
        return 1;
    }
    static T* Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        void* p = detail::ObjectAt(L, i, TagOf<D>());
        if (!p) detail::RaiseWrongObject(L, i, TagOf<D>());
        return static_cast<T*>(p);
    }
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || detail::ObjectAt(L, i, TagOf<D>()) != nullptr;
    }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    using D = std::remove_cv_t<T>;
    static int Push(lua_State* L, std::shared_ptr<T> v) {
        detail::PushShared(L, std::move(v));
        return 1;
    }
    // Only objects Lua received as shared_ptr can be handed back as one; the result shares
    // ownership with every other holder.
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        detail::BoxHeader* h = detail::HeaderAt(L, i);
        void* p = detail::ObjectAt(L, i, TagOf<D>());
        if (!p || h->kind != detail::BoxKind::Shared) detail::RaiseWrongObject(L, i, TagOf<D>());
        return std::shared_ptr<T>(reinterpret_cast<detail::SharedBox*>(h)->owner, static_cast<T*>(p));
    }
    static bool Is(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return true;
        detail::BoxHeader* h = detail::HeaderAt(L, i);
        return h && h->kind == detail::BoxKind::Shared && detail::ObjectAt(L, i, TagOf<D>());
    }
};

// Pushes any value through its Stack specialisation; returns the number of slots it took.
template <class T>
int Push(lua_State* L, T&& value) {
    using D = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_array_v<D>) {
        return Stack<const char*>::Push(L, value);
    } else {
        return Stack<D>::Push(L, std::forward<T>(value));
    }
}

}  // namespace engine::script
