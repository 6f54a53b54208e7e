#pragma once
// ILRMgr: owner of the hot-fix interpreter and the only bridge from compiled shell code into the
// hot-fix package.
//
// Boot: `co_await ILRMgr::I->Initialize(new AppILRRegister)` loads the package from the bundle
// "Data/ILR/OrnHot" (and, with the debug switch on, the symbol bundle "Data/ILR/OrnHot_pdb"),
// decrypts and verifies it, creates the domain, lets the registrar register its bindings and caches
// the handle of `OrnHot.Main.Update`. `StartMain` then runs the entry point; the entry component
// calls `CallHotFixMainUpdate` every frame and `CallHotFix` on focus changes and quit.
//
// Errors raised by hot-fix code reach the caller unchanged (as engine::script errors carrying
// file:line and a traceback); the manager catches none of them. A call by name of a type or method
// the package does not have does nothing.
//
// Main thread only: the cached handles and the reused argument slots of the text lookup rely on it.
// The domain lives until the process ends; nothing unloads or reloads it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/script/ScriptValue.h"
#include "shell/tasks/BaseMgr.h"
#include "shell/tasks/CTask.h"

namespace engine::script {
class Domain;
class Debugger;
}  // namespace engine::script

namespace Orn {

class ILRRegister;

class ILRMgr : public BaseMgr<ILRMgr> {
public:
    // The DES integer key of the package; a build setting, the same in `orn pack` and the shell.
    static const std::int32_t ILRKey;
    // The debugger service's port in debug mode (127.0.0.1 only).
    static constexpr std::uint16_t DebuggerPort = 56000;
    // The port the next Initialize listens on; tools set it before the boot (orn play
    // --debugger-port). A port that is taken is a warning: debug mode goes on without a debugger.
    static inline std::uint16_t debuggerPort = DebuggerPort;
    // The debugger of debug mode, or nullptr (not in debug mode, or its port was taken).
    engine::script::Debugger* debugger() const { return debugger_.get(); }

    ILRMgr();
    ~ILRMgr() override;

    // Loads the package and registers bindings through `ilrRegister`, which the manager keeps.
    // Called once at boot; every failure (bundle, empty asset, decryption, signature, a package the
    // interpreter rejects, no `OrnHot.Main`) faults the task.
    Tasks::CTask<> Initialize(std::shared_ptr<ILRRegister> ilrRegister);

    // OrnHot.Main.Start().
    void StartMain();
    // OrnHot.Main.Update(deltaTime) through the cached handle on a reused invocation context; no
    // lookup and no allocation per frame. Errors of the hot-fix code propagate after the context is
    // released.
    void CallHotFixMainUpdate(float deltaTime);
    // The named static method of OrnHot.ILRMainCall; a missing method is silently not called.
    void CallHotFix(std::string_view method, std::span<const ScriptValue> args = {});
    // The display text of `key` from OrnHot.ILRMainCall.GetLang(key, type) of the current manager.
    // The localised widgets pass type = -1. Raises std::runtime_error when there is no manager with
    // a loaded package, when GetLang is missing, and when it answers nothing or empty text.
    static std::string CallHotFixGetLang(std::string_view key, std::int32_t type);
    // Applies the debug switch to both loggers and stores it under "Reporter_msglog".
    void SetIsDebug(bool isDebug);

    // The one interpreter domain, or nullptr before the package is loaded.
    engine::script::Domain* appdomain() const { return appdomain_.get(); }

    // Replaces what CallHotFixGetLang answers, for tests of code that shows localised texts
    // without a hot-fix package. While a hook is installed (non-empty function) it answers every
    // lookup instead of the interpreter; an empty function removes it. Prefer ScopedGetLangHook.
    using GetLangHook = std::function<std::string(std::string_view key, std::int32_t type)>;
    static void SetGetLangHookForTesting(GetLangHook hook);

    // Installs a GetLang hook for the lifetime of the object and removes it afterwards.
    class ScopedGetLangHook {
    public:
        explicit ScopedGetLangHook(GetLangHook hook) { SetGetLangHookForTesting(std::move(hook)); }
        ~ScopedGetLangHook() { SetGetLangHookForTesting({}); }
        ScopedGetLangHook(const ScopedGetLangHook&) = delete;
        ScopedGetLangHook& operator=(const ScopedGetLangHook&) = delete;
    };

protected:
    // Static call by name; nothing (an empty value) when the type or method is missing.
    ScriptValue Invoke(std::string_view typeName, std::string_view method,
                       std::span<const ScriptValue> args = {});

private:
    Tasks::CTask<> loadHotFixAssembly();
    Tasks::CTask<std::vector<std::uint8_t>> loadILRFile(bool isPdb);
    void InitializeInterpreter(bool isDebug);
    static bool getIsDebug();
    std::string GetLang(std::string_view key, std::int32_t type);

    std::string HotFixClass;
    std::string HotFixMainClass;
    std::unique_ptr<engine::script::Domain> appdomain_;
    std::shared_ptr<ILRRegister> mILRRegister;
    struct MethodHandle;
    std::unique_ptr<MethodHandle> getLangMethod;
    ScriptValue getLangparam[2];
    std::unique_ptr<MethodHandle> mHotFixMainUpdate;
    std::unique_ptr<engine::script::Debugger> debugger_;
};

}  // namespace Orn
