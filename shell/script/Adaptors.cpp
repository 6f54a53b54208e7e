/*
 * Carries calls on compiled interfaces over to methods of Lua instances. Each override passes
 * Invoke an index into the table its class returns from GetAdaptMethods, so the indexes and the
 * table order must change together. Resolve fetches that table on first use, finds the method
 * through the instance's class name and keeps it in the entry for later calls.
 * RegisterCrossBindingAdaptors gives Lua the factories that create the adaptors.
 */
#include "shell/script/Adaptors.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Orn {

// The result refers into `m`, so the entry must outlive its use. A failed lookup caches nothing,
// and the next call searches again.
const engine::script::Method& AdaptHelper::GetMethod(engine::script::Domain& domain,
                                                     const engine::script::Type& type, AdaptMethod& m,
                                                     std::string_view compiledBase) {
    if (m.Method) return m.Method;
    // The added 1 is self: MergeFrom with ParamCount 1 is looked up with 2, CalculateSize with 0
    // is looked up with 1.
    m.Method = domain.FindMethod(type, m.Name, m.ParamCount + 1);
    if (m.Method) return m.Method;
    throw std::runtime_error(fmt::format("can't find the method: {0}.{1}:{2}, paramCount={3}", type.fullName,
                                         m.Name, compiledBase, m.ParamCount));
}

// Only the domain's address is kept, so the domain must outlive the adaptor.
MyAdaptor::MyAdaptor(engine::script::Domain& appdomain, engine::script::Ref instance)
    : appdomain(&appdomain), _instance(std::move(instance)) {}

const engine::script::Method& MyAdaptor::Resolve(int index) {
    // Filled here and not in the constructor, where the derived class's GetAdaptMethods cannot be
    // reached yet.
    if (_methods.empty()) _methods = GetAdaptMethods();
    // With a table of three entries, 0 to 2 pass, while -1 and 3 throw.
    if (index < 0 || static_cast<std::size_t>(index) >= _methods.size())
        throw std::out_of_range(
            fmt::format("Adaptor method {} is outside its table of {}", index, _methods.size()));
    AdaptHelper::AdaptMethod& m = _methods[static_cast<std::size_t>(index)];
    // Once an entry is resolved, calls skip the class name and the type lookup below.
    if (m.Method) return m.Method;
    lua_State* L = appdomain->State();
    // The instance is pushed only to read its class name and popped again, so the Lua stack ends
    // as it began.
    _instance.Push(L);
    const std::string className = engine::script::Domain::ClassName(L, -1);
    lua_pop(L, 1);
    return AdaptHelper::GetMethod(*appdomain, appdomain->FindType(className), m, CompiledBaseName());
}

// Looks ToString up anew on each call, with a count of 1 for self alone; nothing is cached, unlike
// the interface methods.
std::string AdaptorText(engine::script::Domain& domain, const engine::script::Ref& instance) {
    lua_State* L = domain.State();
    instance.Push(L);
    const std::string className = engine::script::Domain::ClassName(L, -1);
    lua_pop(L, 1);
    // An interpreted override of ToString is the instance's own text form.
    if (engine::script::Method toString = domain.FindMethod(domain.FindType(className), "ToString", 1))
        return engine::script::Callback<std::string(engine::script::Ref)>::From(toString.function)(instance);
    return className;
}

}  // namespace Orn

namespace Google::Protobuf {

void Adapt_IMessage::Adaptor::MergeFrom(google::protobuf::io::CodedInputStream& input) {
    // The stream is passed by address and still belongs to the caller; the adaptor keeps no hold
    // on it.
    Invoke(0, &input);
}
void Adapt_IMessage::Adaptor::WriteTo(google::protobuf::io::CodedOutputStream& output) {
    Invoke(1, &output);
}
int Adapt_IMessage::Adaptor::CalculateSize() {
    return static_cast<int>(Invoke<std::int32_t>(2));
}

std::vector<Orn::AdaptHelper::AdaptMethod> Adapt_IMessage::Adaptor::GetAdaptMethods() const {
    // Positions 0, 1 and 2 are the numbers the three overrides above pass to Invoke. The empty
    // third field is filled by the first lookup.
    return {{"MergeFrom", 1, {}}, {"WriteTo", 1, {}}, {"CalculateSize", 0, {}}};
}

// Each call makes a new adaptor with its own method table, so adapting one instance twice gives
// two separate objects.
std::shared_ptr<engine::script::IMessage> Adapt_IMessage::CreateCLRInstance(engine::script::Domain& appdomain,
                                                                            engine::script::Ref instance) {
    return std::make_shared<Adaptor>(appdomain, std::move(instance));
}

}  // namespace Google::Protobuf

namespace Orn {

void IAsyncStateMachineClassInheritanceAdaptor::IAsyncStateMachineAdaptor::MoveNext() {
    Invoke(0);
}
void IAsyncStateMachineClassInheritanceAdaptor::IAsyncStateMachineAdaptor::SetStateMachine(
    IAsyncStateMachine*) {
    // The task runtime's builders ignore the call; the interpreted method hears it with nothing.
    Invoke(1, engine::script::Ref());
}
std::vector<AdaptHelper::AdaptMethod>
IAsyncStateMachineClassInheritanceAdaptor::IAsyncStateMachineAdaptor::GetAdaptMethods() const {
    // SetStateMachine counts one parameter, so it is looked up with 2; its override pushes an
    // empty Ref after self to match.
    return {{"MoveNext", 0, {}}, {"SetStateMachine", 1, {}}};
}
std::shared_ptr<IAsyncStateMachine> IAsyncStateMachineClassInheritanceAdaptor::CreateCLRInstance(
    engine::script::Domain& appdomain, engine::script::Ref instance) {
    return std::make_shared<IAsyncStateMachineAdaptor>(appdomain, std::move(instance));
}

void IDisposableClassInheritanceAdaptor::IDisposableAdaptor::Dispose() {
    Invoke(0);
}
std::vector<AdaptHelper::AdaptMethod>
IDisposableClassInheritanceAdaptor::IDisposableAdaptor::GetAdaptMethods() const {
    return {{"Dispose", 0, {}}};
}
std::shared_ptr<IDisposable> IDisposableClassInheritanceAdaptor::CreateCLRInstance(
    engine::script::Domain& appdomain, engine::script::Ref instance) {
    return std::make_shared<IDisposableAdaptor>(appdomain, std::move(instance));
}

void RegisterCrossBindingAdaptors(engine::script::Domain& appdomain) {
    // The lambdas below run after this function has returned, so they hold the domain's address by
    // value.
    engine::script::Domain* domain = &appdomain;
    // The compiled side of each adaptor is a bound class, so the adapted object can be handed to
    // compiled members that take the interface.
    appdomain.Class<engine::script::IMessage>("Google.Protobuf.IMessage")
        .Method<&engine::script::IMessage::CalculateSize>("CalculateSize");
    // MoveNext alone is bound; SetStateMachine cannot be called from Lua through this class
    // binding.
    appdomain.Class<IAsyncStateMachine>("Orn.IAsyncStateMachine")
        .Method<&IAsyncStateMachine::MoveNext>("MoveNext");
    appdomain.Class<IDisposable>("Orn.IDisposable").Method<&IDisposable::Dispose>("Dispose");
    appdomain.Function("Orn.Adapt.IMessage", [domain](engine::script::Ref instance) {
        return Google::Protobuf::Adapt_IMessage::CreateCLRInstance(*domain, std::move(instance));
    });
    appdomain.Function("Orn.Adapt.IAsyncStateMachine", [domain](engine::script::Ref instance) {
        return IAsyncStateMachineClassInheritanceAdaptor::CreateCLRInstance(*domain, std::move(instance));
    });
    appdomain.Function("Orn.Adapt.IDisposable", [domain](engine::script::Ref instance) {
        return IDisposableClassInheritanceAdaptor::CreateCLRInstance(*domain, std::move(instance));
    });
}

}  // namespace Orn
