/*
 * Prepares an interpreter domain so that hot-fix code and compiled code can exchange values and
 * callbacks. InitInterpreter drives everything: it binds the value records, takes the domain's
 * DelegateManager, passes it through the signature and convertor helpers, then installs the
 * logger, protobuf, adaptor, Lua task and JSON parts. A callback type can need two entries: a
 * signature, given as template arguments, and a convertor stored under a name from ConvertorNames.
 * The helpers hold no state and work only through the reference they receive.
 */
#include "shell/script/ILRRegister.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/script/Domain.h"
#include "engine/script/JsonObject.h"
#include "engine/script/Protobuf.h"
#include "engine/script/Vectors.h"
#include "shell/app/CLog.h"
#include "shell/script/Adaptors.h"
#include "shell/script/Delegates.h"
#include "shell/script/LuaTasks.h"
#include "shell/script/ScriptNames.h"

namespace Orn {
namespace {

using Instance = ILTypeInstance;
using engine::script::IMessage;
using MessagePtr = std::shared_ptr<IMessage>;

// Has no enumerators because only the type matters: it serves as a template argument in
// InitInterpreter. A scoped enum is distinct from std::int32_t, so its signature differs from
// number 7, and the fixed underlying type lets it hold every 32-bit value.
enum class SocketError : std::int32_t {};

// A convertor of a target whose C++ type is the generic shape itself: the new callback calls the
// wrapped one with the same arguments. Kept in static storage for the life of the process.
template <class F>
F Same(F act) {
    // The lambda owns the moved callback, so the result does not depend on the caller's object.
    // Forwarding keeps moved arguments movable, and returning the call's value also compiles when
    // it is void. An empty `act` still gives a non-empty result, which throws
    // std::bad_function_call when called.
    return [act = std::move(act)](auto&&... args) { return act(std::forward<decltype(args)>(args)...); };
}

// Fields are bound by member pointer, so renaming a C++ member stops the build here. The quoted
// names are plain strings: changing one still compiles, but the field is then bound under another
// name.
void RegisterValueTypes(engine::script::Domain& domain) {
    engine::script::BindVectors(domain);
    // The small records that callbacks carry.
    domain.Class<IntPair>("Orn.IntPair").Field<&IntPair::Key>("Key").Field<&IntPair::Value>("Value");
    domain.Class<InstancePair>("Orn.InstancePair")
        .Field<&InstancePair::Key>("Key")
        .Field<&InstancePair::Value>("Value");
    // `&SocketAsyncEventArgs::SocketError` points to a data member of the record; it is not the
    // enum SocketError declared above.
    domain.Class<SocketAsyncEventArgs>("Orn.SocketAsyncEventArgs")
        .Field<&SocketAsyncEventArgs::SocketError>("SocketError")
        .Field<&SocketAsyncEventArgs::BytesTransferred>("BytesTransferred");
    domain.Class<AsyncResult>("Orn.AsyncResult")
        .Field<&AsyncResult::IsCompleted>("IsCompleted")
        .Field<&AsyncResult::AsyncState>("AsyncState");
}

// A method delegate returns nothing and lists its arguments; a function delegate lists its result
// type last. The trailing numbers identify entries and keep their gaps, so 26 follows 22.
void RegisterDelegateSignatures(DelegateManager& d) {
    d.RegisterMethodDelegate<std::vector<Instance>>();               // 1
    d.RegisterMethodDelegate<Instance>();                            // 2
    d.RegisterFunctionDelegate<MessagePtr>();                        // 3
    d.RegisterMethodDelegate<MessagePtr>();                          // 4
    d.RegisterFunctionDelegate<MessagePtr, std::int32_t>();          // 5
    // No argument and a bool result; number 8 is the reverse, one bool argument and no result.
    d.RegisterFunctionDelegate<bool>();                              // 6
    d.RegisterMethodDelegate<std::int32_t>();                        // 7
    d.RegisterMethodDelegate<bool>();                                // 8
    d.RegisterMethodDelegate<glm::vec2>();                           // 9
    d.RegisterMethodDelegate<glm::ivec2>();                          // 10
    d.RegisterFunctionDelegate<glm::vec2, float>();                  // 11
    d.RegisterMethodDelegate<float>();                               // 12
    d.RegisterFunctionDelegate<Instance, std::int32_t>();            // 13
    d.RegisterFunctionDelegate<Instance, float>();                   // 14
    // Two IntPair arguments and an int32 result, the shape of PairComparison, which convertor 10
    // uses.
    d.RegisterFunctionDelegate<IntPair, IntPair, std::int32_t>();    // 15
    d.RegisterFunctionDelegate<InstancePair, std::int32_t>();        // 16
    d.RegisterFunctionDelegate<InstancePair, Instance>();            // 17
    d.RegisterFunctionDelegate<float>();                             // 18
    d.RegisterFunctionDelegate<std::int32_t>();                      // 19
    d.RegisterFunctionDelegate<Instance, bool>();                    // 20
    d.RegisterFunctionDelegate<Instance, std::string>();             // 21
    // Two instances in, an int32 out: the shape of InstanceComparison, used by convertor 17.
    d.RegisterFunctionDelegate<Instance, Instance, std::int32_t>();  // 22
    // 23 to 25 (UI base, pointer and axis event data) join once the pointer event system exists.
    d.RegisterMethodDelegate<std::string>();               // 26
    d.RegisterMethodDelegate<std::string, std::string>();  // 27
    d.RegisterMethodDelegate<std::int32_t, bool>();        // 28
}

using Event = std::function<void()>;
using EventInt = std::function<void(std::int32_t)>;
using EventBool = std::function<void(bool)>;
using EventVector2 = std::function<void(glm::vec2)>;
using EventFloat = std::function<void(float)>;
using EventString = std::function<void(std::string)>;
using Predicate = std::function<bool(Instance)>;
using PairComparison = std::function<std::int32_t(IntPair, IntPair)>;
using InstanceComparison = std::function<std::int32_t(Instance, Instance)>;
using FloatGetter = std::function<float()>;
using IntGetter = std::function<std::int32_t()>;
using SocketHandler = std::function<void(Instance, SocketAsyncEventArgs)>;
using AsyncCallback = std::function<void(AsyncResult)>;

// Convertors are told apart by name, not by C++ type: kEvent and kTweenCallback are both Event,
// and kEventInt, kTweenCallbackInt and kTweenSetterInt are all EventInt. Both template arguments
// are equal because each target already has the generic shape, which is why Same is enough.
void RegisterConvertors0To17(DelegateManager& d) {
    d.RegisterDelegateConvertor<Event, Event>(ConvertorNames::kEvent, &Same<Event>);                  // 0
    d.RegisterDelegateConvertor<EventInt, EventInt>(ConvertorNames::kEventInt, &Same<EventInt>);      // 1
    d.RegisterDelegateConvertor<EventBool, EventBool>(ConvertorNames::kEventBool, &Same<EventBool>);  // 2
    // 3 to 5 (UI event data callbacks) join with the pointer event system.
    d.RegisterDelegateConvertor<Event, Event>(ConvertorNames::kTweenCallback, &Same<Event>);          // 6
    // Has the shape of signature 20: one Instance in, a bool out.
    d.RegisterDelegateConvertor<Predicate, Predicate>(ConvertorNames::kPredicate, &Same<Predicate>);  // 7
    d.RegisterDelegateConvertor<EventVector2, EventVector2>(ConvertorNames::kEventVector2,
                                                            &Same<EventVector2>);  // 8
    d.RegisterDelegateConvertor<EventFloat, EventFloat>(ConvertorNames::kTweenSetterFloat,
                                                        &Same<EventFloat>);  // 9
    d.RegisterDelegateConvertor<PairComparison, PairComparison>(ConvertorNames::kPairComparison,
                                                                &Same<PairComparison>);  // 10
    d.RegisterDelegateConvertor<EventFloat, EventFloat>(ConvertorNames::kEventFloat,
                                                        &Same<EventFloat>);  // 11
    d.RegisterDelegateConvertor<EventInt, EventInt>(ConvertorNames::kTweenCallbackInt,
                                                    &Same<EventInt>);  // 12
    // A getter takes no argument, so its signature is just the result: number 18 for this one and
    // 19 for the int getter below.
    d.RegisterDelegateConvertor<FloatGetter, FloatGetter>(ConvertorNames::kTweenGetterFloat,
                                                          &Same<FloatGetter>);  // 13
    d.RegisterDelegateConvertor<IntGetter, IntGetter>(ConvertorNames::kTweenGetterInt,
                                                      &Same<IntGetter>);                                // 14
    d.RegisterDelegateConvertor<EventInt, EventInt>(ConvertorNames::kTweenSetterInt, &Same<EventInt>);  // 15
    d.RegisterDelegateConvertor<EventString, EventString>(ConvertorNames::kEventString,
                                                          &Same<EventString>);  // 16
    d.RegisterDelegateConvertor<InstanceComparison, InstanceComparison>(ConvertorNames::kInstanceComparison,
                                                                        &Same<InstanceComparison>);  // 17
}

}  // namespace

// Runs the steps in sequence without catching anything, so an error leaves the later registrations
// undone. The value records come before the signatures that carry them, such as IntPair in number
// 15.
void ILRRegister::InitInterpreter(engine::script::Domain& appdomain) {
    RegisterValueTypes(appdomain);
    DelegateManager& delegates = DelegateManager::Of(appdomain);
    RegisterDelegateSignatures(delegates);
    RegisterConvertors0To17(delegates);
    // The socket and async callbacks register signature and convertor side by side here, and the
    // convertor numbers carry on from 17.
    delegates.RegisterMethodDelegate<Instance, SocketAsyncEventArgs>();
    delegates.RegisterDelegateConvertor<SocketHandler, SocketHandler>(ConvertorNames::kSocketHandler,
                                                                      &Same<SocketHandler>);  // 18
    delegates.RegisterMethodDelegate<AsyncResult>();
    delegates.RegisterDelegateConvertor<AsyncCallback, AsyncCallback>(ConvertorNames::kAsyncCallback,
                                                                      &Same<AsyncCallback>);        // 19
    // Shares the Event type with convertors 0 and 6; only the name differs.
    delegates.RegisterDelegateConvertor<Event, Event>(ConvertorNames::kThreadStart, &Same<Event>);  // 20
    // This signature and the next have no convertor registered in this function.
    delegates.RegisterMethodDelegate<std::vector<std::uint8_t>>();
    delegates.RegisterMethodDelegate<SocketError>();

    CLog::RegisterInterpreterRedirection(appdomain);

    engine::script::BindProtobuf(appdomain);
    RegisterCrossBindingAdaptors(appdomain);
    // Lua coroutines are driven as task state machines: the task runtime's side of the
    // asynchronous state-machine adaptor.
    LuaTasks::Register(appdomain);

    // Passes the class path alone; the member names to redirect are not given here.
    engine::script::RedirectJsonToObject(appdomain, ScriptNames::kJsonMapper);
}

}  // namespace Orn
