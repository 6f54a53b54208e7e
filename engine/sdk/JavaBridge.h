#pragma once
// The engine's bridge to the Java side of an Android application. On this machine there is no Java
// virtual machine: every construction, static call and static-field read is recorded, written to
// the engine log and handed to a backend, which decides whether the class and method exist and may
// answer later through the send-message mechanism (engine/sdk/Messages.h).
//
// Main thread only. A call to a class or method the backend does not know throws JavaException,
// as the real bridge raises the Java side's error to the caller.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::sdk {

// A Java argument. Text arguments may be absent (Java null).
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;

class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class JavaCallKind { NewObject, CallStatic, GetStatic };

struct JavaCall {
    JavaCallKind kind = JavaCallKind::CallStatic;
    std::string className;
    std::string member;  // method or field; empty for NewObject
    std::vector<JavaValue> args;
};

// One line per call, as logged: "Java new com.x.Y()", "Java com.x.Y.Login(\"a\", 3)".
std::string Describe(const JavaCall& call);

class JavaBackend {
public:
    virtual ~JavaBackend() = default;
    virtual bool HasClass(std::string_view className) const = 0;
    virtual bool HasMember(std::string_view className, std::string_view member) const = 0;
    // Called after the call was recorded and found valid.
    virtual void OnCall(const JavaCall& call) = 0;
};

// A reference to a Java object (or class, for static calls). Copies refer to the same object.
class JavaObject {
public:
    // Constructs an object of the class with the arguments.
    template <class... Args>
    explicit JavaObject(std::string className, Args&&... args)
        : JavaObject(std::move(className), std::vector<JavaValue>{JavaValue(std::forward<Args>(args))...}) {}
    JavaObject(std::string className, std::vector<JavaValue> args);

    const std::string& GetClassName() const { return className; }
    std::uint64_t GetId() const { return id; }

    // A static method of the object's class that returns nothing.
    template <class... Args>
    void CallStatic(std::string_view method, Args&&... args) const {
        CallStaticWith(method, std::vector<JavaValue>{JavaValue(std::forward<Args>(args))...});
    }
    void CallStaticWith(std::string_view method, std::vector<JavaValue> args) const;

    // A static field holding an object.
    static JavaObject GetStaticObject(std::string_view className, std::string_view field);

private:
    JavaObject(std::string className, std::uint64_t id) : className(std::move(className)), id(id) {}
    std::string className;
    std::uint64_t id = 0;
};

class JavaBridge {
public:
    // Replaces the backend; nullptr restores the default, which knows no class at all.
    static void SetBackend(std::unique_ptr<JavaBackend> backend);
    static JavaBackend& GetBackend();
    // Every call made since the last ClearCalls, in order, including refused ones.
    static const std::vector<JavaCall>& GetCalls();
    static void ClearCalls();
};

// The engine's player activity class, whose static field "currentActivity" is the running activity.
inline constexpr std::string_view kPlayerActivityClass = "org.orn.engine.PlayerActivity";

}  // namespace engine::sdk
