/*
 * Turns C++ types, functions and values into entries of a domain's Lua tables, and records
 * classes, enums, functions and constants in its API registry along the way. Constructing a
 * ClassBinder already creates the class; later calls add members to its tables. The methods share
 * one Lua stack: a value and its target table are pushed, the table is placed below the value, and
 * the table is popped at the end, so each method must leave the stack as balanced as it found it.
 */
#pragma once
// Template bodies of ClassBinder and of Domain's binding members; included by ClassBinder.h.
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/script/detail/ObjectClasses.h"

namespace engine::script {

namespace detail {

// The overloads of one class's New, held in a Lua userdata by InstallConstructors. The first match
// wins, so a constructor with looser parameter checks must come after the stricter ones.
struct ConstructorSet {
    struct Entry {
        bool (*matches)(lua_State*, int);
        lua_CFunction construct;
    };
    std::vector<Entry> entries;
};

// Calls the first constructor whose parameters accept the arguments (from index 1).
int DispatchConstructor(lua_State* L);
// Makes an engine class known to the domain's ObjectClasses and its class table to the generic
// component calls.
void RegisterObjectClass(Domain& domain, const std::type_info& type, const ObjectClass& entry);

}  // namespace detail

// Registers the class in the Lua state and the API registry. Engine classes also get an
// ObjectClass entry, which the generic component calls rely on.
template <class T>
ClassBinder<T>::ClassBinder(Domain& domain, std::string_view name)
    : domain(domain), L(domain.State()), name(name) {
    detail::CreateClass(domain, TagOf<T>(), name);
    domain.Api().Class(name, ClassKind::Class, &TagOf<T>());
    // dynamic_cast from Object needs a polymorphic type, so other types skip this block and have
    // no entry.
    if constexpr (std::is_base_of_v<Object, T> && std::is_polymorphic_v<T>) {
        detail::ObjectClass entry;
        entry.tag = &TagOf<T>();
        // Returns the address of the T subobject, which may differ from that of the Object;
        // ObjectClass::Cast remembers that difference as an offset.
        entry.cast = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
        // `add` stays null for an abstract component or one without a public default constructor,
        // since AddComponent is called here without arguments.
        if constexpr (std::is_base_of_v<Component, T>) {
            entry.isComponent = true;
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
                entry.add = [](SceneObject& o) -> Component* { return o.AddComponent<T>(); };
        }
        detail::RegisterObjectClass(domain, typeid(T), entry);
    }
}

template <class T>
ApiRegistry& ClassBinder<T>::Api() {
    return domain.Api();
}

template <class T>
void ClassBinder<T>::MarkValueType() {
    // The kind is written through the returned reference, so the entry ends as ValueType whatever
    // it was before.
    domain.Api().Class(name, ClassKind::Class).kind = ClassKind::ValueType;
}

// Expects the value to install on top of the stack. `which` selects one of the class's tables, and
// the full name is built as "engine.ui.Toggle" plus "." plus the member.
template <class T>
ClassBinder<T>& ClassBinder<T>::Install(int which, const char* member) {
    detail::PushClassTable(L, TagOf<T>(), which);
    // Turns value, table into table, value, so that the table is at -2 for InstallMember.
    lua_insert(L, -2);
    domain.InstallMember(-2, name + "." + member, member);
    lua_pop(L, 1);
    return *this;
}

// Pairs checks[i] with constructors[i], so both lists must grow together. The lists are copied,
// not emptied, so a later call builds a set with every constructor known by then.
template <class T>
void ClassBinder<T>::InstallConstructors() {
    detail::ConstructorSet set;
    for (std::size_t i = 0; i < constructors.size(); ++i) set.entries.push_back({checks[i], constructors[i]});
    auto* mem = static_cast<detail::ConstructorSet*>(lua_newuserdatauv(L, sizeof(detail::ConstructorSet), 0));
    // The set must exist before the metatable is attached; otherwise a collection could run the
    // destructor on raw memory.
    new (mem) detail::ConstructorSet(std::move(set));
    lua_createtable(L, 0, 1);
    // Lua frees the userdata block without running C++ destructors, so the vector inside would
    // leak without this.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        static_cast<detail::ConstructorSet*>(lua_touserdata(S, 1))->~ConstructorSet();
        return 0;
    });
    // Has to be set before lua_setmetatable, because Lua marks an object for finalization only if
    // __gc is present at that moment.
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // As an upvalue, the set lives as long as the New function that uses it.
    lua_pushcclosure(L, &detail::DispatchConstructor, 1);
    Install(0, "New");
}

template <class T>
ClassBinder<T> Domain::Class(std::string_view name) {
    // Constructing the binder does the registering, so the class exists even if the result is
    // dropped.
    return ClassBinder<T>(*this, name);
}

template <class E>
void Domain::Enum(std::string_view name, std::initializer_list<std::pair<const char*, E>> values) {
    // Only an unnamed tag takes the name; registering the enum again under another name keeps the
    // first.
    if (std::string_view(TagOf<E>().name) == "?") TagOf<E>().name = detail::InternName(name);
    ApiClass& doc = api.Class(name, ClassKind::Enum);
    for (const auto& [key, value] : values) doc.values.emplace_back(key, static_cast<std::int64_t>(value));
    PushPath(name);
    // Values go through Stack<E>, the same conversion used for E elsewhere, while the API record
    // above holds plain integers.
    for (const auto& [key, value] : values) {
        Stack<E>::Push(L, value);
        lua_setfield(L, -2, key);
    }
    lua_pop(L, 1);
}

// Fn is a template argument, so its thunk needs no upvalue. A path such as "engine.log.info"
// splits at the last dot into table "engine.log" and member "info"; without a dot the table path
// is empty.
template <auto Fn>
void Domain::Function(std::string_view path) {
    lua_pushcfunction(L, &detail::Thunk<Fn>);
    const auto dot = path.rfind('.');
    RecordFunction(path, detail::Describe<decltype(Fn)>("", MemberKind::Function));
    PushPath(dot == std::string_view::npos ? std::string_view() : path.substr(0, dot));
    lua_insert(L, -2);
    // The temporary string gives the view's text a terminating null and lives until the call
    // returns.
    InstallMember(-2, std::string(path),
                  std::string(dot == std::string_view::npos ? path : path.substr(dot + 1)).c_str());
    lua_pop(L, 1);
}

// For callables known only at run time: the object itself is pushed, and its decayed type supplies
// the description.
template <class F>
void Domain::Function(std::string_view path, F&& fn) {
    RecordFunction(path, detail::Describe<std::decay_t<F>>("", MemberKind::Function));
    PushFunction(L, std::forward<F>(fn));
    const auto dot = path.rfind('.');
    PushPath(dot == std::string_view::npos ? std::string_view() : path.substr(0, dot));
    lua_insert(L, -2);
    InstallMember(-2, std::string(path),
                  std::string(dot == std::string_view::npos ? path : path.substr(dot + 1)).c_str());
    lua_pop(L, 1);
}

// Stores the value with a plain lua_setfield instead of InstallMember. The table is pushed first,
// so no reordering is needed.
template <class T>
void Domain::Set(std::string_view path, T&& value) {
    ApiMember m;
    m.kind = MemberKind::Constant;
    m.result = detail::NameFn<std::decay_t<T>>();
    RecordFunction(path, std::move(m));
    const auto dot = path.rfind('.');
    PushPath(dot == std::string_view::npos ? std::string_view() : path.substr(0, dot));
    script::Push(L, std::forward<T>(value));
    lua_setfield(L, -2, std::string(dot == std::string_view::npos ? path : path.substr(dot + 1)).c_str());
    lua_pop(L, 1);
}

template <class F>
bool Domain::Redirect(std::string_view qualifiedName, F&& fn) {
    // A captureless lambda with the lua_CFunction shape is a raw handler, not a typed binding.
    if constexpr (std::is_convertible_v<F, lua_CFunction>) {
        // The cast selects the overload taking a lua_CFunction; passing the lambda itself would
        // choose this template again.
        return Redirect(qualifiedName, static_cast<lua_CFunction>(fn));
    }
    // The first redirection stays in force: a second one for the same name returns false before
    // anything is pushed.
    if (IsRedirected(qualifiedName)) return false;
    PushFunction(L, std::forward<F>(fn));
    // Takes the function off the stack, which leaves it balanced before RedirectRef runs.
    Ref r = Ref::Pop(L);
    return RedirectRef(qualifiedName, std::move(r));
}

}  // namespace engine::script
