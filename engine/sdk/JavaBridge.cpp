/*
 * Sends each Java construction, static call and static-field read through one function, Dispatch,
 * which records it, logs it and then asks the current backend whether to accept it. The backend,
 * the call history and the id counter live in one BridgeState, created on first use. JavaObject
 * asks for its id after Dispatch returns, so a refused call leaves a record but neither an object
 * nor a used id.
 */
#include "engine/sdk/JavaBridge.h"

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace engine::sdk {
namespace {

class NoJava final : public JavaBackend {
public:
    bool HasClass(std::string_view) const override { return false; }
    bool HasMember(std::string_view, std::string_view) const override { return false; }
    void OnCall(const JavaCall&) override {}
};

struct BridgeState {
    std::unique_ptr<JavaBackend> backend = std::make_unique<NoJava>();
    std::vector<JavaCall> calls;
    // Starts at 1, so no object the bridge hands out carries 0, the default of JavaObject's id
    // field.
    std::uint64_t nextId = 1;
};

BridgeState& State() {
    static BridgeState state;
    return state;
}

// The suffixes keep the Java types apart in the log: an int32 5 prints as 5, an int64 5 as 5L and
// a float 1.5 as 1.5f.
std::string ValueText(const JavaValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(std::int32_t v) const { return std::to_string(v); }
        std::string operator()(std::int64_t v) const { return std::to_string(v) + "L"; }
        std::string operator()(float v) const { return fmt::format("{}f", v); }
        std::string operator()(double v) const { return fmt::format("{}", v); }
        std::string operator()(const std::string& v) const { return fmt::format("\"{}\"", v); }
    };
    return std::visit(Visitor{}, value);
}

// Records and logs the call, then lets the backend refuse or take it.
void Dispatch(JavaCall call) {
    auto& state = State();
    // Stored as a copy before any check, so refused calls show up in GetCalls too; the backend
    // gets the local call, which stays valid even if OnCall makes further calls and the vector
    // grows.
    state.calls.push_back(call);
    Log::Info(Describe(call));
    if (!state.backend->HasClass(call.className))
        throw JavaException("java.lang.ClassNotFoundException: " + call.className);
    // A constructor has no member name to look up, so for NewObject the class check is enough.
    if (call.kind != JavaCallKind::NewObject && !state.backend->HasMember(call.className, call.member)) {
        const char* what = call.kind == JavaCallKind::GetStatic ? "NoSuchFieldError" : "NoSuchMethodError";
        throw JavaException(fmt::format("java.lang.{}: {}.{}", what, call.className, call.member));
    }
    state.backend->OnCall(call);
}

}  // namespace

std::string Describe(const JavaCall& call) {
    std::string args;
    for (const auto& a : call.args) {
        // ValueText gives at least the two quotes even for empty text, so an empty args string can
        // only mean the first argument.
        if (!args.empty()) args += ", ";
        args += ValueText(a);
    }
    switch (call.kind) {
        case JavaCallKind::NewObject:
            return fmt::format("Java new {}({})", call.className, args);
        case JavaCallKind::GetStatic:
            return fmt::format("Java get {}.{}", call.className, call.member);
        case JavaCallKind::CallStatic:
            break;
    }
    return fmt::format("Java {}.{}({})", call.className, call.member, args);
}

JavaObject::JavaObject(std::string name, std::vector<JavaValue> args) : className(std::move(name)) {
    // className is the member here; the parameter was already moved into it.
    Dispatch({JavaCallKind::NewObject, className, {}, std::move(args)});
    id = State().nextId++;
}

void JavaObject::CallStaticWith(std::string_view method, std::vector<JavaValue> args) const {
    Dispatch({JavaCallKind::CallStatic, className, std::string(method), std::move(args)});
}

JavaObject JavaObject::GetStaticObject(std::string_view className, std::string_view field) {
    Dispatch({JavaCallKind::GetStatic, std::string(className), std::string(field), {}});
    // Picks the private constructor that takes an id, which dispatches nothing, so reading a field
    // is not also recorded as a construction.
    return JavaObject(std::string(className), State().nextId++);
}

void JavaBridge::SetBackend(std::unique_ptr<JavaBackend> backend) {
    // The backend is never left null, which is why Dispatch and GetBackend use it unchecked. The
    // old backend is destroyed here, so references from GetBackend end with it.
    State().backend = backend ? std::move(backend) : std::make_unique<NoJava>();
}

JavaBackend& JavaBridge::GetBackend() {
    return *State().backend;
}

const std::vector<JavaCall>& JavaBridge::GetCalls() {
    return State().calls;
}

void JavaBridge::ClearCalls() {
    State().calls.clear();
}

}  // namespace engine::sdk
