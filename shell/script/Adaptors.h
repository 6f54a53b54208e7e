#pragma once
// Cross-binding adaptors: compiled interfaces implemented by interpreted classes. An adaptor
// instance stands for one interpreted instance on the compiled side and forwards each interface
// method to the interpreted method of the same name, looked up once per adaptor instance.
//
// Parameter counts are the compiled interface's (self not counted); the lookup adds the
// instance's own `self` (methods are written `function Msg:CalculateSize()`).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/script/Domain.h"
#include "engine/script/Protobuf.h"
#include "engine/script/Ref.h"
#include "shell/script/ILRRegister.h"

namespace Orn {

class AdaptHelper {
public:
    struct AdaptMethod {
        std::string Name;
        std::int32_t ParamCount = 0;
        engine::script::Method Method;  // cached on first lookup
    };

    // m.Method, resolved on `type` (bases included) on first use. Raises std::runtime_error
    // "can't find the method: {0}.{1}:{2}, paramCount={3}" with the class's full name, the method
    // name, `compiledBase` (the compiled type the class implements, or empty) and the count.
    static const engine::script::Method& GetMethod(engine::script::Domain& domain,
                                                   const engine::script::Type& type, AdaptMethod& m,
                                                   std::string_view compiledBase = {});
};

// Base of the adaptor instances: the domain, the interpreted instance and its method table.
class MyAdaptor {
public:
    MyAdaptor(engine::script::Domain& appdomain, engine::script::Ref instance);
    virtual ~MyAdaptor() = default;

    const engine::script::Ref& Instance() const { return _instance; }

protected:
    virtual std::vector<AdaptHelper::AdaptMethod> GetAdaptMethods() const = 0;
    virtual std::string CompiledBaseName() const { return {}; }

    // Calls entry `index` of the method table on the instance with `args`; R is its first result.
    // An index outside the table is std::out_of_range; Lua errors arrive as ScriptError.
    template <class R = void, class... A>
    R Invoke(int index, A&&... args) {
        auto call = appdomain->BeginInvoke(Resolve(index));
        call.Push(_instance);
        (call.Push(std::forward<A>(args)), ...);
        call.Invoke();
        if constexpr (!std::is_void_v<R>) return call.template Result<R>(0);
    }

    engine::script::Domain* appdomain;
    engine::script::Ref _instance;
    std::vector<AdaptHelper::AdaptMethod> _methods;

private:
    const engine::script::Method& Resolve(int index);
};

// The text form of an interface adaptor: the class's own ToString() when it has one, else its
// full name.
std::string AdaptorText(engine::script::Domain& domain, const engine::script::Ref& instance);

}  // namespace Orn

namespace Google::Protobuf {

// Interpreted Protocol Buffers messages as engine::script::IMessage.
class Adapt_IMessage : public Orn::ILAdapterAttribute {
public:
    class Adaptor : public engine::script::IMessage, public Orn::MyAdaptor {
    public:
        using MyAdaptor::MyAdaptor;
        void MergeFrom(google::protobuf::io::CodedInputStream& input) override;
        void WriteTo(google::protobuf::io::CodedOutputStream& output) override;
        int CalculateSize() override;

    protected:
        std::vector<Orn::AdaptHelper::AdaptMethod> GetAdaptMethods() const override;
        std::string CompiledBaseName() const override { return "Google.Protobuf.IMessage"; }
    };

    static std::shared_ptr<engine::script::IMessage> CreateCLRInstance(engine::script::Domain& appdomain,
                                                                       engine::script::Ref instance);
};

}  // namespace Google::Protobuf

namespace Orn {

// The asynchronous state-machine interface of the task runtime's builders.
class IAsyncStateMachine {
public:
    virtual ~IAsyncStateMachine() = default;
    virtual void MoveNext() = 0;
    virtual void SetStateMachine(IAsyncStateMachine* stateMachine) = 0;
};

class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

class IAsyncStateMachineClassInheritanceAdaptor : public ILAdapterAttribute {
public:
    class IAsyncStateMachineAdaptor : public IAsyncStateMachine, public MyAdaptor {
    public:
        using MyAdaptor::MyAdaptor;
        void MoveNext() override;
        void SetStateMachine(IAsyncStateMachine* stateMachine) override;
        std::string ToString() const { return AdaptorText(*appdomain, _instance); }

    protected:
        std::vector<AdaptHelper::AdaptMethod> GetAdaptMethods() const override;
        std::string CompiledBaseName() const override {
            return "System.Runtime.CompilerServices.IAsyncStateMachine";
        }
    };
    static std::shared_ptr<IAsyncStateMachine> CreateCLRInstance(engine::script::Domain& appdomain,
                                                                 engine::script::Ref instance);
};

class IDisposableClassInheritanceAdaptor : public ILAdapterAttribute {
public:
    class IDisposableAdaptor : public IDisposable, public MyAdaptor {
    public:
        using MyAdaptor::MyAdaptor;
        void Dispose() override;
        std::string ToString() const { return AdaptorText(*appdomain, _instance); }

    protected:
        std::vector<AdaptHelper::AdaptMethod> GetAdaptMethods() const override;
        std::string CompiledBaseName() const override { return "System.IDisposable"; }
    };
    static std::shared_ptr<IDisposable> CreateCLRInstance(engine::script::Domain& appdomain,
                                                          engine::script::Ref instance);
};

// Registers the three adaptors with the domain: Lua code turns an instance into the compiled
// interface with Orn.Adapt.IMessage(obj), Orn.Adapt.IAsyncStateMachine(obj), Orn.Adapt.IDisposable(obj).
void RegisterCrossBindingAdaptors(engine::script::Domain& appdomain);

}  // namespace Orn
