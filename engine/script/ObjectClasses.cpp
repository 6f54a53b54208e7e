/*
 * Picks the most specific bound class for an engine object and the pointer that fits it.
 * ResolveDynamic takes the class table from the state's core and asks Resolve, which remembers its
 * choice per pair of dynamic and declared type. Add clears those choices, because they depend on
 * which classes are bound.
 */
#include "engine/script/detail/ObjectClasses.h"

#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/script/detail/Core.h"

namespace engine::script::detail {

namespace {

// Compares tags by address along the base chain; a tag reaches itself.
bool Reaches(const TypeTag* tag, const TypeTag& declared) {
    for (; tag; tag = tag->base)
        if (tag == &declared) return true;
    return false;
}

int Depth(const TypeTag* tag) {
    int depth = 0;
    for (; tag; tag = tag->base) ++depth;
    return depth;
}

}  // namespace

void* ObjectClass::CastAndRemember(Object* object, const std::type_info* dynamicType, bool* exact) const {
    void* as = cast(object);
    // The slots are reused in rotation, the oldest first. A failed cast is remembered too, with
    // `is` false and offset 0; a cast that lands 16 bytes into the object stores 16.
    CastSlot& slot = castSlots[nextSlot];
    nextSlot = static_cast<std::uint8_t>((nextSlot + 1) % castSlots.size());
    slot.type = dynamicType;
    slot.is = as != nullptr;
    slot.offset = as ? static_cast<char*>(as) - reinterpret_cast<char*>(object) : 0;
    slot.exact = type && *dynamicType == *type;
    if (exact) *exact = slot.exact;
    return as;
}

const Object* NodeOwner(const Node* node) {
    return &node->GetSceneObject();
}

void ObjectClasses::Add(const std::type_info& type, const ObjectClass& entry) {
    // Adding a type twice keeps the first entry and its tag mapping.
    auto [it, added] = byType.emplace(type, entry);
    it->second.type = &type;
    if (added) byTag.emplace(entry.tag, &it->second);
    resolved.clear();  // a new class may be the better answer for types seen before
}

const ObjectClass* ObjectClasses::ByTag(const TypeTag* tag) const {
    const auto it = byTag.find(tag);
    return it == byTag.end() ? nullptr : it->second;
}

Resolved ObjectClasses::Resolve(lua_State*, Object* object, const std::type_info& dynamicType,
                                const TypeTag& declared, void* declaredObject) {
    const Key key{dynamicType, &declared};
    auto it = resolved.find(key);
    if (it == resolved.end()) {
        // The exact class when it is bound, else the deepest bound class the object is an instance
        // of; either must lead back to the declared class, or the box could not be used as one.
        const ObjectClass* best = nullptr;
        if (const auto exact = byType.find(dynamicType);
            exact != byType.end() && Reaches(exact->second.tag, declared)) {
            best = &exact->second;
        } else {
            // Only strictly deeper classes win. With a declared depth of 2, a match at depth 3 is
            // taken and one at 4 replaces it, but a second at 4 does not.
            int bestDepth = Depth(&declared);
            for (const auto& [type, entry] : byType) {
                const int depth = Depth(entry.tag);
                if (depth > bestDepth && Reaches(entry.tag, declared) && entry.cast(object)) {
                    best = &entry;
                    bestDepth = depth;
                }
            }
        }
        // A null answer is stored as well, so the search is not repeated for types without a
        // better class.
        it = resolved.emplace(key, best).first;
    }
    if (!it->second) return {&declared, declaredObject};
    // Only the class is cached; the pointer belongs to this object and must be cast each time.
    return {it->second->tag, it->second->cast(object)};
}

Resolved ResolveDynamic(lua_State* L, Object* object, const std::type_info& dynamicType,
                        const TypeTag& declared, void* declaredObject) {
    ObjectClasses* classes = CoreOf(L).objectClasses;
    if (!classes) return {&declared, declaredObject};
    return classes->Resolve(L, object, dynamicType, declared, declaredObject);
}

}  // namespace engine::script::detail
