/*
 * Turns an index into an adaptor's method table into a Lua function handle. Invoke asks Resolve
 * for that handle on each call: the first successful request searches by name and parameter count
 * and fills a slot, and later requests return the slot before the instance is even checked.
 */
#include "engine/script/Adaptor.h"

#include <fmt/format.h>

#include "engine/script/Domain.h"

namespace engine::script {

std::string Adaptor::ClassName() const {
    if (!instance.Valid()) return {};
    lua_State* L = instance.MainThread();
    instance.Push(L);
    std::string name = Domain::ClassName(L, -1);
    lua_pop(L, 1);
    return name;
}

const Ref& Adaptor::Resolve(int index) {
    const auto table = GetAdaptMethods();
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
        throw std::out_of_range(
            fmt::format("adaptor method index {} outside its table of {}", index, table.size()));
    }
    // Slots match table entries by position, so the lengths must agree before indexing; a table of
    // three gives three empty slots.
    if (methods.size() != table.size()) methods.resize(table.size());
    Ref& slot = methods[static_cast<std::size_t>(index)];
    if (slot.Valid()) return slot;
    if (!instance.Valid()) throw std::logic_error("adaptor without a live instance");
    // Counted before the search, so a failed lookup counts too; its slot stays empty and the next
    // call searches again.
    ++lookups;
    const AdaptMethod& m = table[static_cast<std::size_t>(index)];
    lua_State* L = instance.MainThread();
    Domain& domain = Domain::From(L);
    instance.Push(L);
    Type type;
    // Interpreted instances are looked up on their class (through its bases), other tables on
    // themselves.
    if (Domain::IsInterpretedInstance(L, -1)) {
        lua_getmetatable(L, -1);
        type.table = Ref::Pop(L);
    } else {
        type.table = Ref(L, -1);
    }
    lua_pop(L, 1);
    type.fullName = ClassName();
    // "Dispose" with ParamCount 0 is therefore searched with 1.
    Method found = domain.FindMethod(type, m.Name, m.ParamCount + 1);  // + self
    if (!found) {
        throw std::runtime_error(fmt::format("can't find the method: {0}.{1}:{2}, paramCount={3}",
                                             ClassName(), m.Name, CompiledBaseName(), m.ParamCount));
    }
    slot = std::move(found.function);
    return slot;
}

}  // namespace engine::script
