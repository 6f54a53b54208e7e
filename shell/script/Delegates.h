#pragma once
// Callbacks from hot-fix code into compiled code.
//
// A delegate signature says that interpreted functions of that shape may become the generic
// compiled callback of the shape (a std::function of exactly those types). A delegate convertor
// turns such a generic callback into a specific compiled callback type that a compiled interface
// demands; it is known by the target's name. Both live in the domain's DelegateManager, filled
// once by the registrars in their order.
//
//     auto& delegates = DelegateManager::Of(domain);
//     delegates.RegisterMethodDelegate<float>();                       // action(float)
//     delegates.RegisterDelegateConvertor<SliderValueChanged, std::function<void(float)>>(
//         "engine.ui.Slider.ValueChanged", [](std::function<void(float)> act) { return act; });
//     SliderValueChanged cb = delegates.Convert<SliderValueChanged>("engine.ui.Slider.ValueChanged", luaFn);
//
// Bound members that take a std::function accept Lua functions directly (engine/script
// Callback.h); the manager is the checked path for code that converts a Lua function it holds.
// Errors: converting through a name that has no convertor, to another target type, or whose
// generic shape has no signature raises std::runtime_error naming it. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/script/Callback.h"
#include "engine/script/Ref.h"

namespace engine::script {
class Domain;
}

namespace Orn {

// An interpreted instance, as compiled callbacks see it.
using ILTypeInstance = engine::script::Ref;

// The pair types of the comparison signatures.
struct IntPair {
    std::int32_t Key = 0;
    std::int32_t Value = 0;
};
struct InstancePair {
    std::int32_t Key = 0;
    ILTypeInstance Value;
};

// What the socket and asynchronous-operation callbacks carry.
struct SocketAsyncEventArgs {
    std::int32_t SocketError = 0;
    std::int32_t BytesTransferred = 0;
};
struct AsyncResult {
    bool IsCompleted = false;
    ILTypeInstance AsyncState;
};

namespace delegate_detail {
template <class Done, class... T>
struct SplitLast;
template <class... D, class L>
struct SplitLast<std::tuple<D...>, L> {
    using args = std::tuple<D...>;
    using result = L;
};
template <class... D, class H, class... T>
struct SplitLast<std::tuple<D...>, H, T...> : SplitLast<std::tuple<D..., H>, T...> {};

template <class R, class Args>
struct FunctionOf;
template <class R, class... A>
struct FunctionOf<R, std::tuple<A...>> {
    using type = std::function<R(A...)>;
};

template <class F>
struct CallbackOf;
template <class R, class... A>
struct CallbackOf<std::function<R(A...)>> {
    static std::function<R(A...)> From(const engine::script::Ref& fn) {
        return engine::script::Callback<R(A...)>::From(fn);
    }
};
}  // namespace delegate_detail

// Target names of the convertors the registrars install.
namespace ConvertorNames {
inline constexpr const char* kEvent = "engine.Event";
inline constexpr const char* kEventInt = "engine.Event<Int32>";
inline constexpr const char* kEventBool = "engine.Event<Boolean>";
inline constexpr const char* kTweenCallback = "engine.tween.Callback";
inline constexpr const char* kPredicate = "Predicate<ILTypeInstance>";
inline constexpr const char* kEventVector2 = "engine.Event<Vector2>";
inline constexpr const char* kTweenSetterFloat = "engine.tween.Setter<Single>";
inline constexpr const char* kPairComparison = "Comparison<KeyValuePair<Int32,Int32>>";
inline constexpr const char* kEventFloat = "engine.Event<Single>";
inline constexpr const char* kTweenCallbackInt = "engine.tween.Callback<Int32>";
inline constexpr const char* kTweenGetterFloat = "engine.tween.Getter<Single>";
inline constexpr const char* kTweenGetterInt = "engine.tween.Getter<Int32>";
inline constexpr const char* kTweenSetterInt = "engine.tween.Setter<Int32>";
inline constexpr const char* kEventString = "engine.Event<String>";
inline constexpr const char* kInstanceComparison = "Comparison<ILTypeInstance>";
inline constexpr const char* kSocketHandler = "EventHandler<SocketAsyncEventArgs>";
inline constexpr const char* kAsyncCallback = "AsyncCallback";
inline constexpr const char* kThreadStart = "ThreadStart";
inline constexpr const char* kActionIntVector3 = "Action<Int32,Vector3>";
}  // namespace ConvertorNames

class DelegateManager {
public:
    // The manager of `domain`, created on first use and released with the domain.
    static DelegateManager& Of(engine::script::Domain& domain);

    template <class... A>
    void RegisterMethodDelegate() {
        AddSignature(typeid(std::function<void(A...)>), "action");
    }
    // Result last, as the shape is written: RegisterFunctionDelegate<int, bool>() is function(int) -> bool.
    template <class... AR>
    void RegisterFunctionDelegate();

    template <class Target, class Generic>
    void RegisterDelegateConvertor(std::string targetName, Target (*convert)(Generic)) {
        Convertor entry{typeid(Target), typeid(Generic),
                        [convert](const engine::script::Ref& fn) -> std::any {
                            return std::any(convert(GenericFrom<Generic>(fn)));
                        }};
        // First registration of a name stays in force, like every other registration of a domain.
        if (convertors.emplace(targetName, std::move(entry)).second)
            convertorOrder.push_back(std::move(targetName));
    }

    // Wraps the Lua function `fn` as the generic callback of its shape, then converts it.
    template <class Target>
    Target Convert(std::string_view targetName, const engine::script::Ref& fn) const {
        const Convertor& convertor = Find(targetName, typeid(Target));
        return std::any_cast<Target>(convertor.make(fn));
    }

    bool HasSignature(std::type_index generic) const;
    template <class Sig>
    bool HasSignature() const {
        return HasSignature(typeid(std::function<Sig>));
    }
    // Registration order, for diagnostics and tests.
    const std::vector<std::type_index>& Signatures() const { return signatureOrder; }
    const std::vector<std::string>& Convertors() const { return convertorOrder; }

private:
    struct Convertor {
        std::type_index target;
        std::type_index generic;
        std::function<std::any(const engine::script::Ref&)> make;
    };

    template <class Generic>
    static Generic GenericFrom(const engine::script::Ref& fn) {
        return delegate_detail::CallbackOf<Generic>::From(fn);
    }

    void AddSignature(std::type_index generic, const char* kind);
    const Convertor& Find(std::string_view targetName, std::type_index target) const;

    std::vector<std::type_index> signatureOrder;
    std::map<std::string, Convertor, std::less<>> convertors;
    std::vector<std::string> convertorOrder;
};

template <class... AR>
void DelegateManager::RegisterFunctionDelegate() {
    using Split = delegate_detail::SplitLast<std::tuple<>, AR...>;
    using F = typename delegate_detail::FunctionOf<typename Split::result, typename Split::args>::type;
    AddSignature(typeid(F), "function");
}

}  // namespace Orn
