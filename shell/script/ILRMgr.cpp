/*
 * Loads the hot-fix package into a script domain and carries calls from compiled code into Lua.
 * Initialize stores the registrar, then reads, decrypts and verifies the files, creates the
 * domain, installs the bindings and looks up the per-frame Update. The other calls depend on that
 * having finished: before it, Invoke returns an empty value without an error, while GetLang and
 * CallHotFixMainUpdate throw. Method handles found by name are kept for reuse in later calls.
 */
#include "shell/script/ILRMgr.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "engine/app/Device.h"
#include "engine/bundle/RawData.h"
#include "engine/core/Log.h"
#include "engine/script/Debugger.h"
#include "engine/script/Domain.h"
#include "orn/BuildSettings.h"
#include "shell/app/BootPhases.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/script/HotFixPackage.h"
#include "shell/script/ILRRegister.h"
#include "shell/update/codec/MD5Utils.h"

namespace Orn {

namespace {

constexpr std::string_view kDebugSwitchKey = "Reporter_msglog";

// A function-local static is built on first use, so the hook can be set before any manager exists.
// It is shared by the whole process.
ILRMgr::GetLangHook& GetLangHookSlot() {
    static ILRMgr::GetLangHook hook;
    return hook;
}

engine::script::ChunkPackage ToChunkPackage(std::vector<HotFixChunk> chunks) {
    engine::script::ChunkPackage package;
    package.chunks.reserve(chunks.size());
    for (HotFixChunk& chunk : chunks)
        package.chunks.push_back({std::move(chunk.name), std::move(chunk.bytes)});
    return package;
}

}  // namespace

struct ILRMgr::MethodHandle {
    engine::script::Method method;
};

const std::int32_t ILRMgr::ILRKey = orn_build::kIlrKey;

ILRMgr::ILRMgr() : HotFixClass("OrnHot.ILRMainCall"), HotFixMainClass("OrnHot.Main") {}

// This body runs before the members are destroyed, so the method handles are gone before the
// domain they came from.
ILRMgr::~ILRMgr() {
    // The debugger watches the domain: it goes first.
    debugger_.reset();
    getLangMethod.reset();
    mHotFixMainUpdate.reset();
}

void ILRMgr::SetGetLangHookForTesting(GetLangHook hook) {
    GetLangHookSlot() = std::move(hook);
}

Tasks::CTask<> ILRMgr::Initialize(std::shared_ptr<ILRRegister> ilrRegister) {
    // Stored before the load starts, because InitializeInterpreter uses it partway through. A null
    // registrar skips the bindings.
    mILRRegister = std::move(ilrRegister);
    co_await loadHotFixAssembly();
}

Tasks::CTask<> ILRMgr::loadHotFixAssembly() {
    BootPhaseScope packagePhase(BootPhase::HotFixPackage);
    // Read once, so that loading the symbol file, passing symbols to the domain and starting the
    // debugger all follow the same answer.
    const bool isDebug = getIsDebug();
    const std::vector<std::uint8_t> dll = co_await loadILRFile(false);
    std::vector<std::uint8_t> pdb;
    if (isDebug) pdb = co_await loadILRFile(true);

    // Everything is checked before the domain exists: no byte of a refused package reaches it.
    const Ed25519PublicKey publicKey = Ed25519PublicKeyFromHex(orn_build::kHotFixPublicKeyHex);
    HotFixPackage::Contents contents = HotFixPackage::Open(dll, publicKey);
    std::optional<engine::script::ChunkPackage> symbols;
    // Must come before the chunks are moved out of `contents` below: OpenSymbols compares count
    // and names with them.
    if (isDebug) symbols = ToChunkPackage(HotFixPackage::OpenSymbols(pdb, contents));
    const engine::script::ChunkPackage package = ToChunkPackage(std::move(contents.chunks));

    appdomain_ = std::make_unique<engine::script::Domain>();
    appdomain_->SetTimeBudget(std::chrono::milliseconds(std::max(0, Settings::HotFixCallBudgetMs)));
    // Clamped before the cast, since a negative budget such as -1 would turn into the largest
    // size_t.
    appdomain_->SetMemoryLimit(
        static_cast<std::size_t>(std::max<std::int64_t>(0, Settings::HotFixMemoryBudget)));
    appdomain_->LoadPackage(package, symbols ? &*symbols : nullptr);
    // Ends the first phase explicitly; its scope object lives until the function returns and would
    // otherwise overlap the registrations phase.
    packagePhase.Leave();
    BootPhaseScope registrationsPhase(BootPhase::Registrations);
    // Needs the package already loaded, because it ends in SetIsDebug, which calls into Lua.
    InitializeInterpreter(isDebug);

    const engine::script::Type mainType = appdomain_->FindType(HotFixMainClass);
    if (!mainType) throw std::runtime_error("The hot-fix package has no type " + HotFixMainClass);
    // Left empty when there is no Update(deltaTime): the per-frame call then fails every frame.
    if (engine::script::Method update = appdomain_->FindMethod(mainType, "Update", 1))
        mHotFixMainUpdate = std::make_unique<MethodHandle>(MethodHandle{std::move(update)});
}

Tasks::CTask<std::vector<std::uint8_t>> ILRMgr::loadILRFile(bool isPdb) {
    // The same name serves for the asset and, behind the directory prefix, for its bundle.
    const std::string name = std::string(Settings::HotFixName) + (isPdb ? "_pdb" : "");
    const std::string abName = std::string(Settings::HoxFixBundleDir) + name;
    if (!AssetbundleMgr::I) throw std::runtime_error("The hot-fix package needs the asset bundle manager");
    std::shared_ptr<engine::RawData> asset =
        co_await AssetbundleMgr::I->LoadAsset<engine::RawData>(abName, name);
    std::vector<std::uint8_t> bytes;
    // A missing asset leaves `bytes` empty and so ends in the same error as an empty one.
    if (asset) bytes = asset->GetBytes();
    // Our reference is dropped before the bundle is unloaded. The manager is then tested again, as
    // it may have gone while the coroutine was suspended.
    asset.reset();
    // Released before decryption and loading: the bytes are all the shell keeps.
    if (AssetbundleMgr::I) AssetbundleMgr::I->UnloadAssetBundle(abName);
    if (bytes.empty())
        throw std::runtime_error("The hot-fix " + std::string(isPdb ? "symbol file" : "package") + " " +
                                 name + " in bundle " + abName + " cannot be loaded or is empty");
    // The symbol file is stored unencrypted, so it skips this step even when encryption is on.
    if (Settings::IsEncryptHotFix && !isPdb) {
        try {
            bytes = MD5Utils::DecryptDES(bytes, ILRKey);
        } catch (const CryptographicError& error) {
            throw HotFixPackageError(
                std::string("The hot-fix package cannot be decrypted (wrong key or damaged data): ") +
                error.what());
        }
    }
    co_return bytes;
}

void ILRMgr::InitializeInterpreter(bool isDebug) {
    // Settings::HotFixUnbound has nothing to switch here: Lua code reaches exactly what is bound.
    if (isDebug) {
        // Another program (often a second game on the same machine) may hold the port; symbols
        // and logging still help without the debugger, so the boot goes on.
        try {
            // If the constructor throws, debugger_ stays null, which the per-frame call tests for.
            debugger_ = std::make_unique<engine::script::Debugger>(*appdomain_, debuggerPort);
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string(e.what()) +
                                 "; debug mode goes on without the debugger (choose a free port)");
        }
    }
    // Bindings go in before SetIsDebug, the first call into Lua made here.
    if (mILRRegister) mILRRegister->InitInterpreter(*appdomain_);
    SetIsDebug(isDebug);
}

// Sets the Lua logger, the compiled logger and the stored preference. getIsDebug reads that
// preference during a load, so a later change reaches symbols and debugger only at the next load.
void ILRMgr::SetIsDebug(bool isDebug) {
    const ScriptValue flag = isDebug;
    Invoke("OrnHot.CLog", "SetIsShowLog", std::span<const ScriptValue>(&flag, 1));
    CLog::isShowLog = isDebug;
    engine::Log::Info(std::string("是否启用调试:") + (isDebug ? "是" : "否(并且不显示日志)"));
    if (engine::Device::IsOpen()) {
        engine::Preferences& preferences = engine::Device::Current().GetPreferences();
        preferences.SetInt(kDebugSwitchKey, isDebug ? 1 : 0);
        preferences.Save();
    }
}

// Only a stored 1 turns debugging on; an unset preference reads as 0, and without an open device
// the answer is false.
bool ILRMgr::getIsDebug() {
    if (!engine::Device::IsOpen()) return false;
    return engine::Device::Current().GetPreferences().GetInt(kDebugSwitchKey, 0) == 1;
}

void ILRMgr::StartMain() {
    Invoke("OrnHot.Main", "Start");
}

void ILRMgr::CallHotFixMainUpdate(float deltaTime) {
    // The handle is set only with a domain and a found method, and both live as long as the
    // manager: one test per frame, no check of the reference itself.
    if (!mHotFixMainUpdate) [[unlikely]]
        throw engine::script::ScriptError(HotFixMainClass + " has no Update(deltaTime)", "");
    // Debugger commands that arrived between frames are served here, while no Lua code runs.
    if (debugger_) [[unlikely]]
        debugger_->Poll();
    // Pushes exactly one argument, matching the arity of 1 with which Update was looked up.
    auto call = appdomain_->BeginInvoke(mHotFixMainUpdate->method);
    call.PushNumber(deltaTime);
    call.Invoke(0);  // Update's results are ignored: none are kept
}

// Goes to HotFixClass, not to HotFixMainClass, where Start and Update live.
void ILRMgr::CallHotFix(std::string_view method, std::span<const ScriptValue> args) {
    Invoke(HotFixClass, method, args);
}

ScriptValue ILRMgr::Invoke(std::string_view typeName, std::string_view method,
                           std::span<const ScriptValue> args) {
    // A call made before the load is dropped, and its empty result does not tell the caller so.
    if (!appdomain_) return {};
    return appdomain_->Invoke(typeName, method, args);
}

std::string ILRMgr::CallHotFixGetLang(std::string_view key, std::int32_t type) {
    // The hook goes first, so with one installed neither a manager nor a domain is needed.
    if (const GetLangHook& hook = GetLangHookSlot()) return hook(key, type);
    if (!I) throw std::runtime_error("Text lookup of \"" + std::string(key) + "\" without a hot-fix manager");
    return I->GetLang(key, type);
}

std::string ILRMgr::GetLang(std::string_view key, std::int32_t type) {
    if (!appdomain_)
        throw std::runtime_error("Text lookup of \"" + std::string(key) +
                                 "\" before the hot-fix package is loaded");
    // The argument array is a member reused by each lookup. The key is copied into a string, so
    // the array does not depend on the caller's view.
    getLangparam[0].emplace<std::string>(key);
    getLangparam[1] = static_cast<std::int64_t>(type);
    // Looked up on the first call and then kept. A failed lookup stores nothing, so the next call
    // tries again.
    if (!getLangMethod) {
        engine::script::Method method = appdomain_->FindMethod(HotFixClass, "GetLang", 2);
        if (!method)
            throw std::runtime_error("The hot-fix package has no " + HotFixClass + ".GetLang(key, type)");
        getLangMethod = std::make_unique<MethodHandle>(MethodHandle{std::move(method)});
    }
    const ScriptValue result = appdomain_->Invoke(getLangMethod->method, getLangparam);
    std::string text = ScriptValueText(result);
    // An empty text counts as a failed lookup, so a missing entry shows up here with its key.
    if (text.empty())
        throw std::runtime_error(HotFixClass + ".GetLang answered no text for \"" + std::string(key) + "\"");
    return text;
}

}  // namespace Orn
