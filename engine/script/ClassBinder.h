#pragma once
// ClassBinder: declarative binding of a C++ class to Lua.
//
//     domain.Class<Counter>("Game.Counter")
//         .Constructor<>()                                 // Game.Counter.New() / Game.Counter()
//         .Constructor<int>()                              // overloads by count and type
//         .Method<&Counter::Add>("Add")                    // c:Add(2)
//         .Overloads<&Counter::SetA, &Counter::SetB>("Set")
//         .Property<&Counter::Get, &Counter::Set>("value") // c.value, c.value = 3
//         .Field<&Counter::step>("step")                   // data member, read and write
//         .Static<&Counter::Zero>("Zero")                  // Game.Counter.Zero()
//         .Constant("Max", 100)                            // Game.Counter.Max
//         .Doc("How many steps were taken.");              // a sentence for the reference
//     domain.Class<Special>("Game.Special").Base<Counter>();  // after Counter: inherits its members
//
// Every member is recorded with its signature in the domain's ApiRegistry (Api.h), from which the
// Lua API reference is generated; Doc() after a member (or right after the class) adds a sentence.
// Engine objects (classes derived from engine::Object, and nodes) are boxed with a weak handle: a
// destroyed object used from Lua raises "<class> '<name>' was destroyed" naming the member, never touches
// freed memory, and a pointer of a base class comes to Lua as the most derived bound class.
//
// Instances are userdata boxes (see Stack.h); their metatable carries __index (methods, then
// property getters, then the base's), __newindex (property setters; anything else is an error),
// __gc, __tostring and __name. The class table is the dotted global `name`, holding statics,
// constants, New and a __call constructor. Every member goes through Domain::InstallMember, so a
// call redirection of "<name>.<member>" replaces it. A class may be bound once per domain.
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/script/Api.h"
#include "engine/script/Function.h"
#include "engine/script/Stack.h"

namespace engine::script {

class Domain;

namespace detail {

// Creates the metatable of `tag` in the registry, its methods/getters/setters tables and the
// class table at `name`; leaves nothing on the stack.
void CreateClass(Domain& domain, TypeTag& tag, std::string_view name);
// Pushes one of the class's tables: 0 class table, 1 methods, 2 getters, 3 setters.
void PushClassTable(lua_State* L, const TypeTag& tag, int which);
void InheritClass(Domain& domain, const TypeTag& derived, const TypeTag& base);
// A stable copy of a name for a TypeTag.
const char* InternName(std::string_view name);

// What the index functions of a class call for a property bound from C++: the thunk itself (no
// Lua call in between) and, for setters, the check of the value with the type the message names.
struct PropertyAccess {
    lua_CFunction call;
    bool (*accepts)(lua_State*, int);
    TypeNameFn type;
};

template <auto Fn>
const PropertyAccess* GetterAccess() {
    static const PropertyAccess access{&Thunk<Fn>, nullptr, nullptr};
    return &access;
}

template <auto Fn>
const PropertyAccess* SetterAccess() {
    using Args = typename Signature<decltype(Fn)>::Args;
    using V = std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>;
    static const PropertyAccess access{&Thunk<Fn>, &ArgumentIs<V>, NameFn<V>()};
    return &access;
}

template <class T, class... A>
T MakeValue(A... a) {
    return T(std::forward<A>(a)...);
}

template <auto M>
struct FieldAccess;
template <class C, class F, F C::*M>
struct FieldAccess<M> {
    static F Get(const C& c) { return c.*M; }
    static void Set(C& c, F v) { c.*M = std::move(v); }
};

}  // namespace detail

template <class T>
class ClassBinder {
public:
    ClassBinder(Domain& domain, std::string_view name);

    template <class... A>
    ClassBinder& Constructor() {
        static_assert(std::is_constructible_v<T, A...>, "no such constructor");
        constructors.push_back(&detail::Thunk<&detail::MakeValue<T, A...>>);
        arities.push_back(static_cast<int>(sizeof...(A)));
        checks.push_back(&detail::ArgsMatch<std::tuple<A...>>::Check);
        InstallConstructors();
        ApiMember m;
        m.name = "New";
        m.kind = MemberKind::Constructor;
        m.params = detail::ParamNames<std::tuple<A...>>::Get(0);
        m.result = detail::NameFn<T>();
        Record(std::move(m));
        return *this;
    }
    template <auto Fn>
    ClassBinder& Method(const char* name) {
        lua_pushcfunction(L, &detail::Thunk<Fn>);
        Record(detail::Describe<decltype(Fn)>(name, MemberKind::Method));
        return Install(1, name);
    }
    template <class F>
    ClassBinder& Method(const char* name, F&& fn) {
        Record(detail::Describe<std::decay_t<F>>(name, MemberKind::Method));
        PushFunction(L, std::forward<F>(fn));
        return Install(1, name);
    }
    template <auto... Fns>
    ClassBinder& Overloads(const char* name) {
        lua_pushcfunction(L, &detail::OverloadThunk<Fns...>);
        (Record(detail::Describe<decltype(Fns)>(name, MemberKind::Method), true), ...);
        return Install(1, name);
    }
    // Static overloads, chosen as for methods.
    template <auto... Fns>
    ClassBinder& StaticOverloads(const char* name) {
        lua_pushcfunction(L, &detail::OverloadThunk<Fns...>);
        (Record(detail::Describe<decltype(Fns)>(name, MemberKind::Static), true), ...);
        return Install(0, name);
    }
    // A raw C function as a method (self at index 1); `signature` is what the reference shows.
    ClassBinder& RawMethod(const char* name, lua_CFunction fn, std::string_view signature = "(...)") {
        PushRawFunction(L, fn, name);
        Api().Describe(this->name, name, MemberKind::Method, signature);
        lastMember = name;  // a Doc() that follows is the member's, as after any other member
        return Install(1, name);
    }
    // Properties read by a C++ getter without arguments are called directly by the index function
    // (no Lua call in between), which keeps the hot properties of nodes and widgets cheap.
    template <auto Getter, auto Setter = nullptr>
    ClassBinder& Property(const char* name) {
        lua_pushlightuserdata(L, const_cast<detail::PropertyAccess*>(detail::GetterAccess<Getter>()));
        Record(detail::Describe<decltype(Getter)>(name, MemberKind::Property));
        Install(2, name);
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            lua_pushlightuserdata(L, const_cast<detail::PropertyAccess*>(detail::SetterAccess<Setter>()));
            ApiMember setter = detail::Describe<decltype(Setter)>(name, MemberKind::Property);
            setter.result = nullptr;
            Record(std::move(setter));
            Install(3, name);
        }
        return *this;
    }
    template <auto Member>
    ClassBinder& Field(const char* name) {
        using A = detail::FieldAccess<Member>;
        return Property<&A::Get, &A::Set>(name);
    }
    template <auto Fn>
    ClassBinder& Static(const char* name) {
        lua_pushcfunction(L, &detail::Thunk<Fn>);
        Record(detail::Describe<decltype(Fn)>(name, MemberKind::Static));
        return Install(0, name);
    }
    template <class F>
    ClassBinder& Static(const char* name, F&& fn) {
        Record(detail::Describe<std::decay_t<F>>(name, MemberKind::Static));
        PushFunction(L, std::forward<F>(fn));
        return Install(0, name);
    }
    template <class V>
    ClassBinder& Constant(const char* name, V&& value) {
        ApiMember m;
        m.name = name;
        m.kind = MemberKind::Constant;
        m.result = detail::NameFn<std::decay_t<V>>();
        Record(std::move(m));
        script::Push(L, std::forward<V>(value));
        return Install(0, name);
    }
    // Marks the class as a value type in the reference (its objects are copied, not shared).
    ClassBinder& ValueType() {
        MarkValueType();
        return *this;
    }
    // A sentence for the reference: of the member bound last, or of the class before any member.
    ClassBinder& Doc(std::string_view text) {
        Api().Doc(name, lastMember, text);
        return *this;
    }
    // Makes T usable where B is expected and copies B's members (B must be bound already).
    template <class B>
    ClassBinder& Base() {
        static_assert(std::is_base_of_v<B, T>, "not a base");
        TypeTag& tag = TagOf<T>();
        tag.base = &TagOf<B>();
        tag.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        detail::InheritClass(domain, tag, TagOf<B>());
        return *this;
    }

private:
    ClassBinder& Install(int which, const char* member);
    ApiRegistry& Api();
    void MarkValueType();
    void Record(ApiMember member, bool overload = false) {
        member.overload = overload;
        lastMember = member.name;
        Api().Add(name, std::move(member));
    }
    void InstallConstructors();

    Domain& domain;
    lua_State* L;
    std::string name;
    std::vector<lua_CFunction> constructors;
    std::vector<int> arities;
    std::vector<bool (*)(lua_State*, int)> checks;
    std::string lastMember;
};

}  // namespace engine::script

// The template bodies need the complete Domain; Domain.h includes them at its end.
#include "engine/script/Domain.h"
