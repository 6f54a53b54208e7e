#pragma once
// The engine classes bound in one domain, by C++ type: what lets a box name an object's most
// derived bound class, and what the generic component calls (get, add, remove, all of a type by
// their Lua class) use to reach the C++ type a class table stands for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeindex>
#include <typeinfo>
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

    // `cast` remembered by dynamic type: a lookup among a scene object's components meets the same
    // few types again and again, and a dynamic_cast that fails walks the hierarchy comparing type
    // names. For one most derived type the class's subobject is always at the same offset from the
    // Object, so the offset is what is kept. `exact` (optional) answers whether this class is the
    // object's own. Main thread only, as the domain is.
    void* Cast(Object* object, bool* exact = nullptr) const {
        const std::type_info* dynamicType = &typeid(*object);
        for (const CastSlot& slot : castSlots) {
            if (slot.type != dynamicType) continue;
            if (exact) *exact = slot.exact;
            return slot.is ? reinterpret_cast<char*>(object) + slot.offset : nullptr;
        }
        return CastAndRemember(object, dynamicType, exact);
    }

private:
    void* CastAndRemember(Object* object, const std::type_info* dynamicType, bool* exact) const;
    struct CastSlot {
        const std::type_info* type = nullptr;
        std::ptrdiff_t offset = 0;
        bool is = false;
        bool exact = false;
    };
    mutable std::array<CastSlot, 4> castSlots{};
    mutable std::uint8_t nextSlot = 0;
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
