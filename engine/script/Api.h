#pragma once
// What a domain's registrations offer to Lua, as data: every class, member and free function with
// its signature, so that the API reference is generated from the bindings themselves and cannot
// drift from them.
//
// The binders record their members here on their own (ClassBinder, Domain::Function, Domain::Enum,
// Domain::Set): signatures come from the C++ types of the bound functions. Members installed as raw
// C functions describe themselves with Describe(), and any member can be given a sentence with
// ClassBinder::Doc or ApiRegistry::Doc. Type names are resolved when the reference is written, so a
// member may name a class that is bound after it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/script/Function.h"
#include "engine/script/Stack.h"

namespace engine::script {

// A type as the reference writes it, computed when the reference is written.
using TypeNameFn = std::string (*)();

enum class MemberKind { Constructor, Method, Static, Property, Constant, Function };

struct ApiMember {
    std::string name;
    MemberKind kind = MemberKind::Method;
    std::vector<TypeNameFn> params;
    TypeNameFn result = nullptr;  // none for no result
    bool writable = false;        // properties with a setter
    bool raw = false;             // signature given as text
    bool overload = false;        // one form of an overloaded member: each form is listed
    std::string signature;        // raw members: the parameter list and result as written
    std::string doc;
};

enum class ClassKind { Class, ValueType, Enum, Table };

struct ApiClass {
    std::string name;
    ClassKind kind = ClassKind::Table;
    const TypeTag* tag = nullptr;  // bound classes: the base is read from the tag
    std::string doc;
    std::vector<ApiMember> members;
    std::vector<std::pair<std::string, std::int64_t>> values;  // enums
};

class ApiRegistry {
public:
    ApiClass& Class(std::string_view name, ClassKind kind, const TypeTag* tag = nullptr);
    ApiClass* Find(std::string_view name);
    // Adds a member (or replaces one of the same name and kind: overloads registered one by one
    // keep the last signature and the reference lists each constructor).
    ApiMember& Add(std::string_view className, ApiMember member);
    // A member installed as a raw C function: `signature` as the reference prints it, e.g.
    // "(a: Vector3, b: Vector3) -> number".
    void Describe(std::string_view className, std::string_view member, MemberKind kind,
                  std::string_view signature, std::string_view doc = {});
    // A sentence for a class (member empty) or one of its members.
    void Doc(std::string_view className, std::string_view member, std::string_view text);

    // Classes by name.
    const std::map<std::string, ApiClass, std::less<>>& Classes() const { return classes; }

private:
    std::map<std::string, ApiClass, std::less<>> classes;
};

namespace detail {

std::string BoundName(const TypeTag& tag);

// The Lua-side name of a C++ parameter or result type.
template <class T>
std::string LuaTypeName();

template <class T>
struct LuaName {
    static std::string Get() {
        using B = std::remove_cv_t<std::remove_reference_t<T>>;
        if constexpr (std::is_same_v<B, void>) {
            return "";
        } else if constexpr (std::is_same_v<B, bool>) {
            return "boolean";
        } else if constexpr (std::is_enum_v<B>) {
            const TypeTag& tag = TagOf<B>();
            return std::string_view(tag.name) == "?" ? "integer" : std::string(tag.name);
        } else if constexpr (std::is_integral_v<B>) {
            return "integer";
        } else if constexpr (std::is_floating_point_v<B>) {
            return "number";
        } else if constexpr (std::is_same_v<B, const char*> || std::is_same_v<B, char*> ||
                             std::is_same_v<B, std::string> || std::is_same_v<B, std::string_view>) {
            return "string";
        } else if constexpr (std::is_same_v<B, Value>) {
            return "nil|boolean|integer|number|string";
        } else if constexpr (std::is_same_v<B, Ref>) {
            return "any";
        } else if constexpr (std::is_same_v<B, Yield>) {
            return "(yields)";
        } else if constexpr (std::is_pointer_v<B>) {
            return LuaTypeName<std::remove_pointer_t<B>>() + "?";
        } else {
            return BoundName(TagOf<B>());
        }
    }
};
template <class T>
struct LuaName<std::optional<T>> {
    static std::string Get() { return LuaTypeName<T>() + "?"; }
};
template <class T>
struct LuaName<std::shared_ptr<T>> {
    static std::string Get() { return LuaTypeName<T>() + "?"; }
};
template <class T, class A>
struct LuaName<std::vector<T, A>> {
    static std::string Get() { return LuaTypeName<T>() + "[]"; }
};
template <class K, class V>
struct LuaName<std::pair<K, V>> {
    static std::string Get() { return "{Key: " + LuaTypeName<K>() + ", Value: " + LuaTypeName<V>() + "}"; }
};
template <class V, class C, class A>
struct LuaName<std::map<std::string, V, C, A>> {
    static std::string Get() { return "{[string]: " + LuaTypeName<V>() + "}"; }
};
template <>
struct LuaName<Value> {
    static std::string Get() { return "nil|boolean|integer|number|string"; }
};
template <class... T>
struct LuaName<std::variant<T...>> {
    static std::string Get() {
        std::string out;
        ((out += (out.empty() ? "" : "|") + LuaTypeName<T>()), ...);
        return out;
    }
};
template <class R, class... A>
struct LuaName<std::function<R(A...)>> {
    static std::string Get() {
        std::string out = "fun(";
        bool first = true;
        ((out += (first ? "" : ", ") + LuaTypeName<A>(), first = false), ...);
        out += ")";
        if constexpr (!std::is_void_v<R>) out += " -> " + LuaTypeName<R>();
        return out;
    }
};

template <class T>
std::string LuaTypeName() {
    using B = std::remove_cv_t<std::remove_reference_t<T>>;
    return LuaName<B>::Get();
}

template <class T>
constexpr TypeNameFn NameFn() {
    return &LuaTypeName<T>;
}

template <class Tuple>
struct ParamNames;
template <class... A>
struct ParamNames<std::tuple<A...>> {
    static std::vector<TypeNameFn> Get(std::size_t skip) {
        std::vector<TypeNameFn> all;
        ((kInjected<A> ? void() : all.push_back(NameFn<A>())), ...);
        if (skip > all.size()) skip = all.size();
        return {all.begin() + static_cast<std::ptrdiff_t>(skip), all.end()};
    }
};

// The member record of a callable bound as `kind`. Methods given as free callables take the
// object as their first parameter, which the reference shows as the receiver instead.
template <class F>
ApiMember Describe(const char* name, MemberKind kind) {
    using S = Signature<F>;
    ApiMember m;
    m.name = name;
    m.kind = kind;
    const std::size_t skip =
        (kind == MemberKind::Method || kind == MemberKind::Property) && !S::kMember ? 1 : 0;
    m.params = ParamNames<typename S::Args>::Get(skip);
    if constexpr (!std::is_void_v<typename S::Result>) m.result = NameFn<typename S::Result>();
    return m;
}

}  // namespace detail

}  // namespace engine::script
