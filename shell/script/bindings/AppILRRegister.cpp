/*
 * Exposes the shell's classes to Lua and registers the callback shapes and the convertor that the
 * application adds for script callbacks. InitInterpreter is the full path: the base registrar,
 * then BindShellClasses, then delegate shapes, world classes and one convertor, with the same
 * domain passed through every step. BindShellClasses is a sequence of Bind functions, each
 * covering one group of classes, and can also run alone. Small adapters stand in where a C++
 * signature does not fit a Lua call: an optional argument, a variable argument list, or a template
 * argument that has to be chosen at run time.
 */
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/script/bindings/ConfigBindings.h"

#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/Device.h"
#include "engine/app/Preferences.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Template.h"
#include "engine/bundle/Texture.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/script/detail/ObjectClasses.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/config/ConfigUtils.h"
#include "shell/config/SqliteMgr.h"
#include "shell/script/Delegates.h"
#include "shell/script/ILRMgr.h"
#include "shell/script/LuaTasks.h"
#include "shell/script/bindings/WorldBindings.h"
#include "shell/tasks/CTaskHandle.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/tasks/RoutineBase.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/util/SceneObjectExtension.h"
#include "shell/world/ColliderData.h"
#include "shell/world/ThingComponent.h"

namespace {

using engine::script::Domain;

// ignoreTimeScale is optional for Lua callers, as for compiled ones.
Orn::Tasks::CTask<> WaitForSeconds(float seconds, std::optional<bool> ignoreTimeScale) {
    // A C++ default argument is not part of a function pointer's type, so the default is supplied
    // here: WaitForSeconds(2) from Lua arrives with nullopt and waits with ignoreTimeScale false.
    return Orn::Tasks::RoutineBase::WaitForSeconds(seconds, ignoreTimeScale.value_or(false));
}

// The current instance of a framework manager, or nil.
template <class T>
T* Current() {
    // The static is read at each call and not cached at binding time, so a script gets the
    // instance that is current when it asks.
    return Orn::BaseMgr<T>::I;
}

// The values of a Lua call, each in its text form ("nil" reads as an absent value).
std::vector<Orn::LogValue> LogValues(lua_State* L) {
    // Arguments keep their position and number, nils included: Log("hp", nil, true) gives three
    // values, "hp", an absent value and "True".
    std::vector<Orn::LogValue> values;
    // The count is taken once, before the loop pushes temporary strings onto the same stack.
    const int n = lua_gettop(L);
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        if (lua_isnil(L, i)) {
            values.emplace_back(std::nullopt);
        } else if (lua_type(L, i) == LUA_TBOOLEAN) {
            // Handled apart from the general case because Lua's own text would be "true" or
            // "false" in lower case.
            values.emplace_back(lua_toboolean(L, i) ? "True" : "False");
        } else {
            std::size_t length = 0;
            // luaL_tolstring honours a __tostring metamethod and pushes its result as a new
            // string, leaving the argument itself unconverted.
            const char* text = luaL_tolstring(L, i, &length);
            values.emplace_back(std::string(text, length));
            // Popped only after the text was copied, since the pointer belongs to the Lua string.
            // Without the pop, the stack would grow by one slot for each value logged.
            lua_pop(L, 1);
        }
    }
    return values;
}

// Binds the logger in two ways: the functions with a fixed signature as statics of the class, the
// logging calls themselves as functions on the raw Lua state, because their argument count is
// known only at the call.
void BindLog(Domain& domain) {
    using Orn::CLog;
    domain.Class<CLog>("Orn.CLog")
        .Static<&CLog::IsDebug>("IsDebug")
        .Static<&CLog::SetIsShowLog>("SetIsShowLog")
        .Static<&CLog::LogStackTrace>("LogStackTrace")
        .Static<&CLog::ErrorStackTrace>("ErrorStackTrace");
    // Variable argument lists: every value's own text form, as compiled callers get.
    domain.Function("Orn.CLog.Log", [](lua_State* L) { CLog::LogList(LogValues(L)); });
    domain.Function("Orn.CLog.Warning", [](lua_State* L) { CLog::WarningList(LogValues(L)); });
    domain.Function("Orn.CLog.Error", [](lua_State* L) { CLog::ErrorList(LogValues(L)); });
    domain.Function("Orn.CLog.Sys", [](lua_State* L) { CLog::SysList(LogValues(L)); });
}

// Binds one Lua task class for each result type, since CTask is a template and Lua needs a
// concrete class per instantiation. A bound method that returns a task with a new result type
// needs its own BindTask line; the one for std::string stands in BindManagers.
void BindTasks(Domain& domain) {
    using Orn::Tasks::CTaskHandle;
    using Orn::Tasks::RoutineBase;
    Orn::LuaTasks::BindTask<engine::SceneObject*>(domain, "Orn.CTaskSceneObject");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::Material>>(domain, "Orn.CTaskMaterial");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::Texture>>(domain, "Orn.CTaskTexture");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::SpriteAtlas>>(domain, "Orn.CTaskSpriteAtlas");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::Template>>(domain, "Orn.CTaskTemplate");
    Orn::LuaTasks::BindTask<bool>(domain, "Orn.CTaskBool");
    // WaitForSeconds is the adapter above, not the member of RoutineBase. The cast on Continue
    // picks the overload without arguments, as the bare name would be ambiguous.
    domain.Class<RoutineBase>("Orn.RoutineBase")
        .Static<&RoutineBase::WaitForNextFrame>("WaitForNextFrame")
        .Static<&WaitForSeconds>("WaitForSeconds")
        .Static<&RoutineBase::WaitUntil>("WaitUntil")
        .Static<static_cast<Orn::Tasks::CTask<> (*)()>(&RoutineBase::Continue)>("Continue");
    domain.Class<CTaskHandle>("Orn.CTaskHandle")
        .Method<&CTaskHandle::Stop>("Stop")
        .Method<&CTaskHandle::IsDead>("IsDead");
    // StopAll and Run are instance methods, so a script first fetches the manager through Current
    // and has to allow for nil there.
    domain.Class<Orn::CTaskMgr>("Orn.CTaskMgr")
        .Base<engine::Component>()
        .Method<&Orn::CTaskMgr::StopAll>("StopAll")
        .Method<&Orn::CTaskMgr::Run>("Run")
        .Static<&Current<Orn::CTaskMgr>>("Current");
}

// mgr:LoadAsset(engine.Texture, bundle [, asset]): the typed load of the asset class given.
int LoadAssetOfClass(lua_State* L) {
    // A raw Lua function, because the type of the returned task depends on the class passed as a
    // value. The stack holds the manager at 1, the asset class at 2, the bundle at 3 and the
    // optional asset name at 4.
    return engine::script::detail::Guarded(L, "LoadAsset", [L] {
        using Orn::AssetbundleMgr;
        AssetbundleMgr& mgr = engine::script::Stack<AssetbundleMgr>::Get(L, 1);
        const engine::script::detail::ObjectClass* cls = engine::script::detail::ObjectClassAt(L, 2);
        std::string bundle = engine::script::Stack<std::string>::Get(L, 3);
        std::optional<std::string> asset = engine::script::Stack<std::optional<std::string>>::Get(L, 4);
        // A value that is no known object class leaves the tag null. It then matches none of the
        // branches and ends in the argument error below.
        const engine::script::TypeTag* tag = cls ? cls->tag : nullptr;
        // Tags are compared by address, one tag object standing for one C++ type. At most one
        // branch runs, so moving the two strings in each of them is fine. Supporting a further
        // asset class takes another branch here, and its name in the error text and in the Doc of
        // LoadAsset.
        if (tag == &engine::script::TagOf<engine::Texture>())
            return engine::script::Push(L,
                                        mgr.LoadAsset<engine::Texture>(std::move(bundle), std::move(asset)));
        if (tag == &engine::script::TagOf<engine::SpriteAtlas>())
            return engine::script::Push(
                L, mgr.LoadAsset<engine::SpriteAtlas>(std::move(bundle), std::move(asset)));
        if (tag == &engine::script::TagOf<engine::Material>())
            return engine::script::Push(L,
                                        mgr.LoadAsset<engine::Material>(std::move(bundle), std::move(asset)));
        if (tag == &engine::script::TagOf<engine::Template>())
            return engine::script::Push(L,
                                        mgr.LoadAsset<engine::Template>(std::move(bundle), std::move(asset)));
        luaL_argerror(
            L, 1,
            "an asset class expected (engine.Texture, engine.SpriteAtlas, engine.Material, engine.Template)");
        // Not reached, as luaL_argerror does not return; it gives the lambda a result on every
        // path for the compiler.
        return 0;
    });
}

// SetIsDebug works on the instance that Current returns, while CallHotFixGetLang is a static and
// is called on the class without one.
void BindScriptHost(Domain& domain) {
    using Orn::ILRMgr;
    domain.Class<ILRMgr>("Orn.ILRMgr")
        .Base<engine::Component>()
        .Doc("The script host: the bridge from compiled code into the hot-fix package.")
        .Method<&ILRMgr::SetIsDebug>("SetIsDebug")
        .Doc("Applies and stores the debug switch (symbols and the debugger follow at the next start).")
        .Static<&ILRMgr::CallHotFixGetLang>("CallHotFixGetLang")
        .Static<&Current<ILRMgr>>("Current");
}

// Binds the asset loader. The loads with a fixed asset type are bound directly; LoadScene goes
// through a lambda for its callback, and LoadAsset is raw, so its signature text is written by
// hand and must follow the stack positions read in LoadAssetOfClass.
void BindAssets(Domain& domain) {
    using Orn::AssetbundleMgr;
    domain.Class<AssetbundleMgr>("Orn.AssetbundleMgr")
        .Base<engine::Component>()
        .Method<&AssetbundleMgr::LoadPrefab>("LoadPrefab")
        .Method<&AssetbundleMgr::LoadSpriteAtlas>("LoadSpriteAtlas")
        .Method<&AssetbundleMgr::LoadMaterial>("LoadMaterial")
        .Method<&AssetbundleMgr::LoadTexture>("LoadTexture")
        .Method<&AssetbundleMgr::UnloadAssetBundle>("UnloadAssetBundle")
        // A scene of a bundle by the bundle's and the scene's own name; the task ends once it is
        // loaded, and fails naming bundle and scene when nothing was.
        .Method<&AssetbundleMgr::LoadLevel>("LoadLevel")
        .Method(
            "LoadScene",
            [](AssetbundleMgr& mgr, std::string scene, bool additive, std::function<void(float)> onProgress) {
                // An empty callback is replaced by one that does nothing, because calling an empty
                // std::function throws std::bad_function_call. The manager therefore receives
                // something callable whether or not the script wants progress.
                return mgr.LoadScene(
                    std::move(scene), additive, onProgress ? std::move(onProgress) : [](float) {});
            })
        .Doc("The scene of bundle \"scene/<name>\"; onProgress hears 0..1 while it loads.")
        .RawMethod("LoadAsset", &LoadAssetOfClass,
                   "(class: asset class, bundle: string, asset: string?) -> task of that class")
        .Doc(
            "Any asset by its class (engine.Texture, engine.SpriteAtlas, engine.Material, engine.Template); "
            "the asset name defaults to the last part of the bundle name.")
        .Static<&Current<AssetbundleMgr>>("Current");
}

// Binds the string task, the configuration classes and the version check. SqliteMgr gets its Lua
// class inside BindConfigClasses, so it must not be bound a second time here.
void BindManagers(Domain& domain) {
    using Orn::SqliteMgr;
    Orn::LuaTasks::BindTask<std::string>(domain, "Orn.CTaskString");
    Orn::BindConfigClasses(domain);
    using Orn::VersionCheckMgr;
    domain.Class<VersionCheckMgr>("Orn.VersionCheckMgr")
        .Base<engine::Component>()
        .Method<&VersionCheckMgr::Check>("Check")
        .Method<&VersionCheckMgr::Close>("Close")
        .Method<&VersionCheckMgr::CheckRemoteUpdate>("CheckRemoteUpdate")
        .Static<&VersionCheckMgr::getSizeString>("getSizeString")
        .Static<&Current<VersionCheckMgr>>("Current");
}

// Binds the settings and the scene object helpers. The two constants are copied into strings at
// binding time. The casts each select one overload by its exact signature, so a change to such a
// signature has to be repeated here. Lua names follow the spelling of the C++ members,
// HoxFixBundleDir included, and scripts must use them as written.
void BindSettings(Domain& domain) {
    using Orn::Settings;
    domain.Class<Settings>("Orn.Settings")
        .Static<&Settings::PlatformName>("PlatformName")
        .Static<&Settings::PersistentDataPath>("PersistentDataPath")
        .Static<&Settings::StreamingAssetsPath>("StreamingAssetsPath")
        .Static<&Settings::IsPortrait>("IsPortrait")
        .Constant("HotFixName", std::string(Settings::HotFixName))
        .Constant("HoxFixBundleDir", std::string(Settings::HoxFixBundleDir));
    using Orn::SceneObjectExtension;
    domain.Class<SceneObjectExtension>("Orn.SceneObjectExtension")
        .Static<static_cast<void (*)(engine::Node&)>(&SceneObjectExtension::Normalize)>("Normalize")
        .Static<static_cast<void (*)(engine::SceneObject&, bool)>(&SceneObjectExtension::SetVisible)>(
            "SetVisible")
        .Static<static_cast<bool (*)(const engine::SceneObject&)>(&SceneObjectExtension::IsVisible)>(
            "IsVisible")
        .Static<&SceneObjectExtension::SetLayer>("SetLayer");
}

// Wraps a callback in another of the same type, for a convertor whose source and target are
// identical. The wrapper owns act and forwards the arguments as they come, so references stay
// references. It is non-empty even around an empty act, and calling it would then throw, so act
// should hold a function.
template <class F>
F Same(F act) {
    return [act = std::move(act)](auto&&... args) { return act(std::forward<decltype(args)>(args)...); };
}

}  // namespace

// Runs the groups in order on one domain. World classes and delegate shapes are left to
// InitInterpreter, so a caller of this function alone does without them.
void AppILRRegister::BindShellClasses(engine::script::Domain& domain) {
    BindLog(domain);
    // The engine's classes first: the shell's components derive from them.
    engine::script::BindEngineClasses(domain);
    BindTasks(domain);
    BindAssets(domain);
    BindScriptHost(domain);
    BindSettings(domain);
    Orn::ConfigUtils::Bind(domain);
    BindManagers(domain);
}

// Completes the set-up of an interpreter: base registrations, class bindings, then the
// application's delegates. An override that skipped the base call would lose what ILRRegister sets
// up.
void AppILRRegister::InitInterpreter(engine::script::Domain& appdomain) {
    ILRRegister::InitInterpreter(appdomain);
    BindShellClasses(appdomain);
    // The delegate manager is looked up by domain, so these registrations belong to this
    // interpreter and have to be made again for another one.
    Orn::DelegateManager& delegates = Orn::DelegateManager::Of(appdomain);
    // The game components' callback shapes join with those components; the one convertor of the
    // application is for the compiled action (integer, 3D vector).
    delegates.RegisterMethodDelegate<glm::vec2, float>();
    // The same argument list as IntVector3Action below: this line registers the shape, the
    // convertor covers the named action type.
    delegates.RegisterMethodDelegate<std::int32_t, glm::vec3>();
    // The world components and their callbacks with a collider's identity or a destroyed thing.
    Orn::BindWorldClasses(appdomain);
    delegates.RegisterMethodDelegate<ColliderData*>();
    delegates.RegisterMethodDelegate<ThingComponent*>();
    using IntVector3Action = std::function<void(std::int32_t, glm::vec3)>;
    // Source and target are the same std::function type, so the conversion amounts to the
    // forwarding wrapper that Same returns.
    delegates.RegisterDelegateConvertor<IntVector3Action, IntVector3Action>(
        Orn::ConvertorNames::kActionIntVector3, &Same<IntVector3Action>);
}
