#pragma once
// The engine classes bound in one domain, by C++ type: what lets a box name an object's most
// derived bound class, and what the generic component calls (get, add, remove, all of a type by
// their Lua class) use to reach the C++ type a class table stands for.
#include <cstddef>
#include <functional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/script/Stack.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace engine::script::detail {

struct ObjectClass {
    const TypeTag* tag = nullptr;
    const std::type_info* type = nullptr;
    // The object as this class, or null when it is not one.
    void* (*cast)(Object*) = nullptr;
    // Adds a component of this class; null unless it is a component with a public default
    // constructor.
    Component* (*add)(SceneObject&) = nullptr;
    bool isComponent = false;
};

class ObjectClasses {
public:
    void Add(const std::type_info& type, const ObjectClass& entry);
    // The entry of a bound class by its tag; null when that tag is no engine class of this domain.
    const ObjectClass* ByTag(const TypeTag* tag) const;
    // The most derived bound class of `object` (of dynamic type `dynamicType`) whose base chain
    // reaches `declared`; `declared` itself when none does.
    Resolved Resolve(lua_State* L, Object* object, const std::type_info& dynamicType, const TypeTag& declared,
                     void* declaredObject);

private:
    struct Key {
        std::type_index type;
        const TypeTag* declared;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::type_index>()(k.type) ^ (std::hash<const void*>()(k.declared) << 1);
        }
    };
    std::unordered_map<std::type_index, ObjectClass> byType;
    std::unordered_map<const TypeTag*, const ObjectClass*> byTag;
    // Dynamic type and declared class -> the class to box it as (null: the declared one).
    std::unordered_map<Key, const ObjectClass*, KeyHash> resolved;
};

// The engine class a Lua class table stands for (engine.ui.Button -> its entry), or null.
const ObjectClass* ObjectClassAt(lua_State* L, int index);

}  // namespace engine::script::detail
