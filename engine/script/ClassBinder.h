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
//         .Constant("Max", 100);                           // Game.Counter.Max
//     domain.Class<Special>("Game.Special").Base<Counter>();  // after Counter: inherits its members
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
        return *this;
    }
    template <auto Fn>
    ClassBinder& Method(const char* name) {
        lua_pushcfunction(L, &detail::Thunk<Fn>);
        return Install(1, name);
    }
    template <class F>
    ClassBinder& Method(const char* name, F&& fn) {
        PushFunction(L, std::forward<F>(fn));
        return Install(1, name);
    }
    template <auto... Fns>
    ClassBinder& Overloads(const char* name) {
        lua_pushcfunction(L, &detail::OverloadThunk<Fns...>);
        return Install(1, name);
    }
    // A raw C function as a method (self at index 1).
    ClassBinder& RawMethod(const char* name, lua_CFunction fn) {
        PushRawFunction(L, fn, name);
        return Install(1, name);
    }
    template <auto Getter, auto Setter = nullptr>
    ClassBinder& Property(const char* name) {
        lua_pushcfunction(L, &detail::Thunk<Getter>);
        Install(2, name);
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            lua_pushcfunction(L, &detail::Thunk<Setter>);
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
        return Install(0, name);
    }
    template <class F>
    ClassBinder& Static(const char* name, F&& fn) {
        PushFunction(L, std::forward<F>(fn));
        return Install(0, name);
    }
    template <class V>
    ClassBinder& Constant(const char* name, V&& value) {
        script::Push(L, std::forward<V>(value));
        return Install(0, name);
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
    void InstallConstructors();

    Domain& domain;
    lua_State* L;
    std::string name;
    std::vector<lua_CFunction> constructors;
    std::vector<int> arities;
    std::vector<bool (*)(lua_State*, int)> checks;
};

}  // namespace engine::script

// The template bodies need the complete Domain; Domain.h includes them at its end.
#include "engine/script/Domain.h"
