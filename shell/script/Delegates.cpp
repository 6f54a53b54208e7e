/*
 * Keeps one DelegateManager per script domain in the Lua registry and checks delegate convertors
 * before handing them out. Of finds the manager or creates it on first use. Find returns a
 * convertor only when its name, its target type and a signature recorded by AddSignature all
 * agree.
 */
#include "shell/script/Delegates.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/script/Domain.h"

namespace Orn {
namespace {

// The registry key of a domain's manager: the address of this object.
const char kManagerKey = 0;

}  // namespace

DelegateManager& DelegateManager::Of(engine::script::Domain& domain) {
    lua_State* L = domain.State();
    // Both paths below leave the Lua stack at the height they found it.
    engine::script::StackGuard guard(L, 0, "DelegateManager::Of");
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kManagerKey) == LUA_TUSERDATA) {
        auto* manager = static_cast<DelegateManager*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return *manager;
    }
    lua_pop(L, 1);
    // A plain userdata (not a bound box) whose __gc destroys the manager with the domain.
    void* memory = lua_newuserdatauv(L, sizeof(DelegateManager), 0);
    // Lua owns this memory, so the manager must not be deleted. It is constructed before the
    // metatable is set, so __gc cannot run on raw memory.
    auto* manager = new (memory) DelegateManager();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* state) -> int {
        static_cast<DelegateManager*>(lua_touserdata(state, 1))->~DelegateManager();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // This registry entry keeps the userdata from being collected while the domain lives.
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kManagerKey);
    return *manager;
}

void DelegateManager::AddSignature(std::type_index generic, const char*) {
    // Adding a signature twice keeps one entry at its first position.
    if (!HasSignature(generic)) signatureOrder.push_back(generic);
}

bool DelegateManager::HasSignature(std::type_index generic) const {
    return std::find(signatureOrder.begin(), signatureOrder.end(), generic) != signatureOrder.end();
}

// Throws std::runtime_error for an unknown name, another target type or an unregistered signature,
// in that order. The result refers to the stored entry.
const DelegateManager::Convertor& DelegateManager::Find(std::string_view targetName,
                                                        std::type_index target) const {
    const auto it = convertors.find(targetName);
    if (it == convertors.end())
        throw std::runtime_error("No delegate convertor for " + std::string(targetName) + " is registered");
    if (it->second.target != target)
        throw std::runtime_error("The delegate convertor for " + std::string(targetName) +
                                 " makes another type");
    if (!HasSignature(it->second.generic))
        throw std::runtime_error("The delegate convertor for " + std::string(targetName) +
                                 " needs a delegate signature that is not registered");
    return it->second;
}

}  // namespace Orn
