#include "shell/script/bindings/AppILRRegister.h"

#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/Device.h"
#include "engine/app/Preferences.h"
#include "engine/bundle/Material.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/bundle/Texture.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/script/Domain.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/config/ConfigUtils.h"
#include "shell/config/SqliteMgr.h"
#include "shell/script/Delegates.h"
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
    return Orn::Tasks::RoutineBase::WaitForSeconds(seconds, ignoreTimeScale.value_or(false));
}

// The current instance of a framework manager, or nil.
template <class T>
T* Current() {
    return Orn::BaseMgr<T>::I;
}

// The values of a Lua call, each in its text form ("nil" reads as an absent value).
std::vector<Orn::LogValue> LogValues(lua_State* L) {
    std::vector<Orn::LogValue> values;
    const int n = lua_gettop(L);
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        if (lua_isnil(L, i)) {
            values.emplace_back(std::nullopt);
        } else if (lua_type(L, i) == LUA_TBOOLEAN) {
            values.emplace_back(lua_toboolean(L, i) ? "True" : "False");
        } else {
            std::size_t length = 0;
            const char* text = luaL_tolstring(L, i, &length);
            values.emplace_back(std::string(text, length));
            lua_pop(L, 1);
        }
    }
    return values;
}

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

void BindEngine(Domain& domain) {
    using engine::Node;
    using engine::SceneObject;
    domain.Class<engine::Object>("engine.Object")
        .Property<&engine::Object::GetName, &engine::Object::SetName>("name");
    domain.Class<SceneObject>("engine.SceneObject")
        .Base<engine::Object>()
        .Static<static_cast<SceneObject* (*)(std::string_view)>(&SceneObject::Find)>("Find")
        .Static<&SceneObject::Destroy>("Destroy")
        .Method<&SceneObject::IsActiveSelf>("IsActiveSelf")
        .Method<&SceneObject::IsActiveInHierarchy>("IsActiveInHierarchy")
        .Method<&SceneObject::SetActive>("SetActive")
        .Property<&SceneObject::GetLayer, &SceneObject::SetLayer>("layer")
        .Method("GetNode", [](SceneObject& object) { return &object.GetNode(); });
    domain.Function("engine.SceneObject.Create",
                    [](std::string name) { return SceneObject::Create(std::move(name)); });
    domain.Class<Node>("engine.Node")
        .Property<&Node::GetLocalPosition, &Node::SetLocalPosition>("localPosition")
        .Property<&Node::GetLocalRotation, &Node::SetLocalRotation>("localRotation")
        .Property<&Node::GetLocalScale, &Node::SetLocalScale>("localScale")
        .Property<&Node::GetPosition, &Node::SetPosition>("position")
        .Property<&Node::GetRotation, &Node::SetRotation>("rotation")
        .Method<&Node::GetParent>("GetParent")
        .Method<&Node::GetChildCount>("GetChildCount")
        .Method<&Node::GetChild>("GetChild")
        .Method<&Node::Find>("Find")
        // Moves the node under another (nil: to the scene's top); keepWorld (default true) keeps
        // its place in the world, false keeps its local values.
        .Method("SetParent",
                [](Node& node, Node* parent, std::optional<bool> keepWorld) {
                    node.SetParent(parent, keepWorld.value_or(true));
                })
        .Method("GetSceneObject", [](Node& node) { return &node.GetSceneObject(); });
    domain.Class<engine::Time>("engine.Time")
        .Static<&engine::Time::GetTime>("GetTime")
        .Static<&engine::Time::GetDeltaTime>("GetDeltaTime")
        .Static<&engine::Time::GetUnscaledTime>("GetUnscaledTime")
        .Static<&engine::Time::GetTimeScale>("GetTimeScale")
        .Static<&engine::Time::SetTimeScale>("SetTimeScale")
        .Static<&engine::Time::GetFrameCount>("GetFrameCount");
    domain.Class<engine::Preferences>("engine.Preferences")
        .Method("GetInt", [](const engine::Preferences& p, std::string_view key,
                             std::optional<int> fallback) { return p.GetInt(key, fallback.value_or(0)); })
        .Method("GetString",
                [](const engine::Preferences& p, std::string_view key, std::optional<std::string> fallback) {
                    return p.GetString(key, fallback.value_or(std::string()));
                })
        .Method<&engine::Preferences::SetInt>("SetInt")
        .Method<&engine::Preferences::SetString>("SetString")
        .Method<&engine::Preferences::Save>("Save");
    domain.Function("engine.Preferences.Current", []() -> engine::Preferences* {
        return engine::Device::IsOpen() ? &engine::Device::Current().GetPreferences() : nullptr;
    });
    domain.Class<engine::Material>("engine.Material").Base<engine::Object>();
    domain.Class<engine::Texture>("engine.Texture").Base<engine::Object>();
    domain.Class<engine::SpriteAtlas>("engine.SpriteAtlas").Base<engine::Object>();
}

void BindTasks(Domain& domain) {
    using Orn::Tasks::CTaskHandle;
    using Orn::Tasks::RoutineBase;
    Orn::LuaTasks::BindTask<engine::SceneObject*>(domain, "Orn.CTaskSceneObject");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::Material>>(domain, "Orn.CTaskMaterial");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::Texture>>(domain, "Orn.CTaskTexture");
    Orn::LuaTasks::BindTask<std::shared_ptr<engine::SpriteAtlas>>(domain, "Orn.CTaskSpriteAtlas");
    Orn::LuaTasks::BindTask<bool>(domain, "Orn.CTaskBool");
    domain.Class<RoutineBase>("Orn.RoutineBase")
        .Static<&RoutineBase::WaitForNextFrame>("WaitForNextFrame")
        .Static<&WaitForSeconds>("WaitForSeconds")
        .Static<&RoutineBase::WaitUntil>("WaitUntil")
        .Static<static_cast<Orn::Tasks::CTask<> (*)()>(&RoutineBase::Continue)>("Continue");
    domain.Class<CTaskHandle>("Orn.CTaskHandle")
        .Method<&CTaskHandle::Stop>("Stop")
        .Method<&CTaskHandle::IsDead>("IsDead");
    domain.Class<Orn::CTaskMgr>("Orn.CTaskMgr")
        .Method<&Orn::CTaskMgr::StopAll>("StopAll")
        .Method<&Orn::CTaskMgr::Run>("Run")
        .Static<&Current<Orn::CTaskMgr>>("Current");
}

void BindAssets(Domain& domain) {
    using Orn::AssetbundleMgr;
    domain.Class<AssetbundleMgr>("Orn.AssetbundleMgr")
        .Method<&AssetbundleMgr::LoadPrefab>("LoadPrefab")
        .Method<&AssetbundleMgr::LoadSpriteAtlas>("LoadSpriteAtlas")
        .Method<&AssetbundleMgr::LoadMaterial>("LoadMaterial")
        .Method<&AssetbundleMgr::LoadTexture>("LoadTexture")
        .Method<&AssetbundleMgr::UnloadAssetBundle>("UnloadAssetBundle")
        // A scene of a bundle by the bundle's and the scene's own name; the task ends once it is
        // loaded, and fails naming bundle and scene when nothing was.
        .Method<&AssetbundleMgr::LoadLevel>("LoadLevel")
        .Static<&Current<AssetbundleMgr>>("Current");
}

// Rows of the configuration database as instances of an interpreted row class: each row's cells,
// as texts in column order, go through the row parser (NULL cells are absent texts).
std::vector<engine::script::Ref> QueryRows(Orn::SqliteMgr& mgr, lua_State* L, std::string sql) {
    const std::string className = Domain::ClassName(L, 2);
    if (className.empty()) throw std::runtime_error("SqliteMgr.Query takes a row class made by Class()");
    if (!mgr.Connection())
        throw std::runtime_error("SqliteMgr.Query before the configuration database is open");
    Domain& domain = Domain::From(L);
    if (!Orn::ConfigUtils::appDomain) Orn::ConfigUtils::RegisterInterpreterRedirection(domain);
    std::vector<engine::script::Ref> rows;
    mgr.Connection()->CreateCommand(sql).ExecuteQuery([&](const Orn::SQLiteRow& row) {
        std::vector<std::optional<std::string>> cells;
        for (int i = 0; i < row.ColumnCount(); ++i)
            cells.push_back(row.IsNull(i) ? std::nullopt : std::optional<std::string>(row.GetText(i)));
        rows.push_back(Orn::ConfigUtils::ToObject(className, cells));
    });
    return rows;
}

void BindManagers(Domain& domain) {
    using Orn::SqliteMgr;
    Orn::LuaTasks::BindTask<std::string>(domain, "Orn.CTaskString");
    domain.Class<SqliteMgr>("Orn.SqliteMgr")
        .Method<&SqliteMgr::ConfigHaveUpdate>("ConfigHaveUpdate")
        .Method("Query",
                [](SqliteMgr& mgr, engine::script::Ref rowClass, std::string sql, lua_State* L) {
                    (void)rowClass;  // read from the stack by QueryRows: the class table itself
                    return QueryRows(mgr, L, std::move(sql));
                })
        .Static<&Current<SqliteMgr>>("Current");
    using Orn::VersionCheckMgr;
    domain.Class<VersionCheckMgr>("Orn.VersionCheckMgr")
        .Method<&VersionCheckMgr::Check>("Check")
        .Method<&VersionCheckMgr::Close>("Close")
        .Method<&VersionCheckMgr::CheckRemoteUpdate>("CheckRemoteUpdate")
        .Static<&VersionCheckMgr::getSizeString>("getSizeString")
        .Static<&Current<VersionCheckMgr>>("Current");
}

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

template <class F>
F Same(F act) {
    return [act = std::move(act)](auto&&... args) { return act(std::forward<decltype(args)>(args)...); };
}

}  // namespace

void AppILRRegister::BindShellClasses(engine::script::Domain& domain) {
    BindLog(domain);
    BindEngine(domain);
    BindTasks(domain);
    BindAssets(domain);
    BindSettings(domain);
    Orn::ConfigUtils::Bind(domain);
    BindManagers(domain);
}

void AppILRRegister::InitInterpreter(engine::script::Domain& appdomain) {
    ILRRegister::InitInterpreter(appdomain);
    BindShellClasses(appdomain);
    Orn::DelegateManager& delegates = Orn::DelegateManager::Of(appdomain);
    // The game components' callback shapes join with those components; the one convertor of the
    // application is for the compiled action (integer, 3D vector).
    delegates.RegisterMethodDelegate<glm::vec2, float>();
    delegates.RegisterMethodDelegate<std::int32_t, glm::vec3>();
    // The world components and their callbacks with a collider's identity or a destroyed thing.
    Orn::BindWorldClasses(appdomain);
    delegates.RegisterMethodDelegate<ColliderData*>();
    delegates.RegisterMethodDelegate<ThingComponent*>();
    using IntVector3Action = std::function<void(std::int32_t, glm::vec3)>;
    delegates.RegisterDelegateConvertor<IntVector3Action, IntVector3Action>(
        Orn::ConvertorNames::kActionIntVector3, &Same<IntVector3Action>);
}
