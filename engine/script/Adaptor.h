#pragma once
// Adaptor: base of C++ interface implementations that forward to methods of a Lua object.
//
// A subclass implements a C++ interface and lists the Lua methods it forwards to; each is looked
// up by name and parameter count (self not counted, as in the C++ interface) on the object's
// class the first time it is called, and the handle is kept in this adaptor instance.
//
//     struct LuaDisposable : IDisposable, Adaptor {
//         using Adaptor::Adaptor;
//         std::span<const AdaptMethod> GetAdaptMethods() const override {
//             static const AdaptMethod methods[] = {{"Dispose", 0}};
//             return methods;
//         }
//         void Dispose() override { Invoke<void>(0); }
//     };
//
// A missing method raises std::runtime_error "can't find the method: {0}.{1}:{2}, paramCount={3}"
// with the Lua class's full name, the method name, CompiledBaseName() and the count. Lua errors
// raised by the method arrive as ScriptError. One thread at a time per instance.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/script/Callback.h"
#include "engine/script/Ref.h"
#include "engine/script/Stack.h"

namespace engine::script {

class Domain;

struct AdaptMethod {
    std::string_view Name;
    int ParamCount = 0;
};

class Adaptor {
public:
    // `instance` is the Lua object (normally an interpreted instance) this adaptor stands for.
    explicit Adaptor(Ref instance) : instance(std::move(instance)) {}
    virtual ~Adaptor() = default;

    const Ref& Instance() const { return instance; }
    // The Lua class name of the instance ("OrnHot.Msg"), or empty for a plain table.
    std::string ClassName() const;

protected:
    virtual std::span<const AdaptMethod> GetAdaptMethods() const = 0;
    // Full name of the compiled type this adaptor implements, for the missing-method message.
    virtual std::string CompiledBaseName() const { return {}; }

    // Calls table entry `index` on the instance with `args`; R is the converted first result.
    template <class R = void, class... A>
    R Invoke(int index, A&&... args) {
        const Ref& fn = Resolve(index);
        lua_State* L = fn.MainThread();
        const int base = detail::BeginCall(fn);
        instance.Push(L);
        detail::PushArguments(L, base, std::forward<A>(args)...);
        struct Restore {
            lua_State* L;
            int base;
            ~Restore() { lua_settop(L, base); }
        } restore{L, base};
        detail::EndCall(L, base, 1 + static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1);
        if constexpr (!std::is_void_v<R>) return detail::ReadResult<R>(L, -1);
    }

    // How many lookups this instance made (each method is resolved once).
    int LookupCount() const { return lookups; }

private:
    const Ref& Resolve(int index);

    Ref instance;
    std::vector<Ref> methods;  // built on first use, one slot per table entry
    int lookups = 0;
};

}  // namespace engine::script
