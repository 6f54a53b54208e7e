/*
 * Registers native classes, enums and functions with the script domain, so that Lua code can reach
 * them by name. BindApplication is the single entry: Main::StartTask calls it once the script host
 * is initialized and before StartMain enters the hot-fix code. Plain members are named directly as
 * template arguments; small functions and lambdas step in where a handle must become a raw
 * pointer, an overload must be chosen or an argument may be absent. Registry and SDK handles are
 * read when the script calls, not at registration, so a replaced manager is seen at once.
 */
#include "shell/app/boot/AppBindings.h"

#include <functional>
#include <optional>
#include <string>

#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/sdk/SdkEvents.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectNode.h"
#include "engine/ui/Text.h"
#include "shell/app/boot/AppDefine.h"
#include "shell/app/boot/Mgr.h"
#include "shell/script/LuaTasks.h"
#include "shell/script/bindings/PointerBindings.h"
#include "shell/sdk/EngineAnalytics.h"
#include "shell/sdk/GA.h"
#include "shell/sdk/RewardedAds.h"
#include "shell/sdk/SDKMgr.h"
#include "shell/sdk/VamuSDKBase.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/ImageSpriteIndex.h"
#include "shell/ui/UILangText.h"
#include "shell/ui/UIMgr.h"
#include "shell/ui/UIOutlet.h"

namespace OrnApp {
namespace {

using engine::script::Domain;

// A registry field as a property of the Lua table Mgr: reads the manager or nil, assignment
// replaces it (the hot-fix code may swap in its own instances).
template <class T, engine::Handle<T>* Field>
void BindField(Domain& domain, const char* name) {
    // The name is appended to a fixed prefix: "UI" gives the pair "OrnApp.Mgr.GetUI" and
    // "OrnApp.Mgr.SetUI".
    const std::string getter = std::string("OrnApp.Mgr.Get") + name;
    const std::string setter = std::string("OrnApp.Mgr.Set") + name;
    // Field is a template argument, so the lambda captures nothing and each instantiation is tied
    // to one static handle for the life of the process.
    domain.Function(getter, []() -> T* { return Field->Get(); });
    // Only the registry field changes: the manager it referred to before is not disposed here.
    // Native code such as Main::OnFrame goes through the same field and therefore uses the new
    // instance too.
    domain.Function(setter, [](T* value) { *Field = value; });
}

// The quoted names must match what the Lua side looks up, while the field pointers are checked by
// the compiler. A manager added to Mgr stays out of the scripts' reach until it gets a line here.
void BindRegistry(Domain& domain) {
    BindField<Orn::AssetbundleMgr, &Mgr::Assetbundle>(domain, "Assetbundle");
    BindField<Orn::UIMgr, &Mgr::UI>(domain, "UI");
    BindField<Orn::ILRMgr, &Mgr::ILR>(domain, "ILR");
    BindField<Orn::VersionCheckMgr, &Mgr::VersionCheck>(domain, "VersionCheck");
    BindField<Orn::CTaskMgr, &Mgr::Task>(domain, "Task");
    BindField<Orn::SqliteMgr, &Mgr::Sqlite>(domain, "Sqlite");
    // Bound as a function because the domain is given no constants here; the script calls it to
    // obtain the text.
    domain.Function("AppDefine.Channel", [] { return AppDefine::Channel(); });
}

// This helper and the next three turn a handle into the raw pointer a property getter returns,
// which is null when the handle's object is gone.
engine::ui::Canvas* Canvas(const Orn::UIMgr& m) {
    return m.canvas.Get();
}
engine::ui::RectNode* Root(const Orn::UIMgr& m) {
    return m.UIRoot.Get();
}
CanvasAdaptive* Adaptive(const Orn::UIMgr& m) {
    return m.canvasAdaptive.Get();
}
engine::Object* OutletObject(const UIOutlet::OutletInfo& info) {
    return info.Object.Get();
}
// Returns the list by value, so what a script does to the result leaves the component's own
// entries unchanged.
std::vector<UIOutlet::OutletInfo> OutletInfos(const UIOutlet& outlet) {
    return outlet.OutletInfos;
}

void BindUI(Domain& domain) {
    using Orn::UIMgr;
    // The three properties are given a getter and no setter: a script can work with these objects,
    // but this registration offers it no way to put others in their place.
    domain.Class<UIMgr>("Orn.UIMgr")
        .Base<engine::Component>()
        .Doc("The UI: its canvas, the UI root and its named layers, animations and cut-out padding.")
        .Property<&Canvas>("canvas")
        .Property<&Root>("UIRoot")
        .Property<&Adaptive>("canvasAdaptive")
        .Method<&UIMgr::SetNodePadding>("SetNodePadding")
        .Method<&UIMgr::SetUIBgPadding>("SetUIBgPadding")
        .Doc("Pads a background rect node for the screen's cut-outs.")
        .Method<&UIMgr::LoadUI>("LoadUI")
        .Method<&UIMgr::UIAnim>("UIAnim")
        .Method<&UIMgr::RefreshLang>("RefreshLang")
        .Method<&UIMgr::_GetUINode>("_GetUINode")
        .Method<&UIMgr::TopInset>("TopInset")
        .Method<&UIMgr::BottomInset>("BottomInset");
    // Each script name is paired with the C++ enumerator itself, so renumbering Orn::EUIAnim needs
    // no change here, but a new animation must be added to this list before scripts can name it.
    domain.Enum<Orn::EUIAnim>("Orn.EUIAnim", {{"None", Orn::EUIAnim::None},
                                              {"FadeIn", Orn::EUIAnim::FadeIn},
                                              {"FadeOut", Orn::EUIAnim::FadeOut},
                                              {"ScaleIn", Orn::EUIAnim::ScaleIn},
                                              {"ScaleOut", Orn::EUIAnim::ScaleOut}});
    // Scripts find these members by the quoted strings, whose spelling is therefore part of the
    // interface: changing one breaks the scripts that use it, even though the C++ code still
    // compiles.
    domain.Class<CanvasAdaptive>("CanvasAdaptive")
        .Base<engine::Component>()
        .Field<&CanvasAdaptive::CutoutsHeight>("CutoutsHeight")
        .Field<&CanvasAdaptive::CutoutsBottonHeight>("CutoutsBottonHeight")
        .Field<&CanvasAdaptive::HightScale>("HightScale")
        .Method<&CanvasAdaptive::Adaptive>("Adaptive")
        .Method<&CanvasAdaptive::ResetAdaptive>("ResetAdaptive");
    // Both properties pass through a getter and setter pair, so an assignment from a script runs
    // SetKey or SetValue instead of writing a member directly.
    domain.Class<UILangText>("UILangText")
        .Base<engine::Component>()
        .Doc("A text widget showing the hot-fix code's text for a key (its GetLang).")
        .Property<&UILangText::GetKey, &UILangText::SetKey>("key")
        .Property<&UILangText::GetValue, &UILangText::SetValue>("value")
        .Method<&UILangText::Refresh>("Refresh");
    // Index is bound as a plain field, so assigning it calls no method of the class; SetIndex is
    // the separate call for that.
    domain.Class<ImageSpriteIndex>("ImageSpriteIndex")
        .Base<engine::Component>()
        .Doc("Switches its images between sprites by one index.")
        .Field<&ImageSpriteIndex::Index>("Index")
        .Field<&ImageSpriteIndex::IsSetNativeSize>("IsSetNativeSize")
        .Method<&ImageSpriteIndex::SetIndex>("SetIndex");
    // OutletInfo is registered as a value and not as a component. Its Object is a handle, hence
    // the getter instead of a field.
    domain.Class<UIOutlet::OutletInfo>("UIOutlet.OutletInfo")
        .ValueType()
        .Field<&UIOutlet::OutletInfo::Name>("Name")
        .Field<&UIOutlet::OutletInfo::ComponentType>("ComponentType")
        .Property<&OutletObject>("Object");
    // GetName counts from 0, so valid indexes run from 0 to Count() - 1. Anything else makes at()
    // throw std::out_of_range, including -1, which converts to a huge unsigned index.
    domain.Class<UIOutlet>("UIOutlet")
        .Base<engine::Component>()
        .Doc("Named objects of a screen. Get gives each as its own class (a button is an engine.ui.Button).")
        .Property<&OutletInfos>("OutletInfos")
        // The outlet component of a screen's root object, or nil.
        .Static("Of", [](engine::SceneObject& screen) { return screen.GetComponent<UIOutlet>(); })
        // The text widget an outlet names, or nil when it names none (or another kind of object).
        .Method("GetText",
                [](const UIOutlet& outlet, std::string name) -> engine::ui::Text* {
                    // The first entry with exactly this name decides. If its object is gone or is
                    // no Text, the cast gives null and the search ends there, even when a later
                    // entry of the same name holds a Text.
                    for (const auto& info : outlet.OutletInfos)
                        if (info.Name == name) return dynamic_cast<engine::ui::Text*>(info.Object.Get());
                    return nullptr;
                })
        .Method("Count", [](const UIOutlet& outlet) { return static_cast<int>(outlet.OutletInfos.size()); })
        .Method("GetName", [](const UIOutlet& outlet, int i) { return outlet.OutletInfos.at(i).Name; })
        // The outlet's object by name, or nil when there is none or it is gone.
        .Method("Get", [](const UIOutlet& outlet, std::string name) -> engine::Object* {
            // Same first-match rule as GetText, without the type test: with two entries named "Ok"
            // of which the first one's object is gone, the result is nil and the second is not
            // tried.
            for (const auto& info : outlet.OutletInfos)
                if (info.Name == name) return info.Object.Get();
            return nullptr;
        });
}

void BindPartners(Domain& domain) {
    using SDK::Vamu::RoleInfoArgs;
    using SDK::Vamu::VamuSDKBase;
    // Scripts fill these fields by name before handing role data to the SDK, so the strings have
    // to stay in step with the Lua code.
    domain.Class<RoleInfoArgs>("SDK.Vamu.RoleInfoArgs")
        .Field<&RoleInfoArgs::dataType>("dataType")
        .Field<&RoleInfoArgs::serverID>("serverID")
        .Field<&RoleInfoArgs::serverName>("serverName")
        .Field<&RoleInfoArgs::roleID>("roleID")
        .Field<&RoleInfoArgs::roleName>("roleName")
        .Field<&RoleInfoArgs::roleLevel>("roleLevel")
        .Field<&RoleInfoArgs::moneyNum>("moneyNum")
        .Field<&RoleInfoArgs::roleCreateTime>("roleCreateTime")
        .Field<&RoleInfoArgs::roleLevelUpTime>("roleLevelUpTime")
        .Field<&RoleInfoArgs::vip>("vip")
        .Method<&RoleInfoArgs::ToString>("ToString");
    using SDK::Vamu::SubmitRoleType;
    // Scripts pass these names instead of bare numbers, so the values are kept in SubmitRoleType
    // alone.
    domain.Enum<SubmitRoleType>("SDK.Vamu.SubmitRoleType",
                                {{"SELECT_SERVER", SubmitRoleType::SELECT_SERVER},
                                 {"CREATE_ROLE", SubmitRoleType::CREATE_ROLE},
                                 {"ENTER_GAME", SubmitRoleType::ENTER_GAME},
                                 {"LEVEL_UP", SubmitRoleType::LEVEL_UP},
                                 {"EXIT_GAME", SubmitRoleType::EXIT_GAME},
                                 {"AD_EVENT", SubmitRoleType::AD_EVENT},
                                 {"DEVICE_ACTIVE", SubmitRoleType::DEVICE_ACTIVE},
                                 {"PID_EVENT", SubmitRoleType::PID_EVENT},
                                 {"BIND_THIRED", SubmitRoleType::BIND_THIRED},
                                 {"DEVICE_ENTER_GAME", SubmitRoleType::DEVICE_ENTER_GAME},
                                 {"DEVICE_ENTER_SERVICE", SubmitRoleType::DEVICE_ENTER_SERVICE},
                                 {"OTHER_EVENT", SubmitRoleType::OTHER_EVENT}});
    // GetRoleInfo returns the address of the component's own RoleInfo, so a script that sets
    // fields on the result edits the SDK object in place. The pointer is good only as long as that
    // component lives.
    domain.Class<VamuSDKBase>("SDK.Vamu.VamuSDKBase")
        .Base<engine::Component>()
        .Method<&VamuSDKBase::Initilize>("Initilize")
        .Method<&VamuSDKBase::SetIsShowLog>("SetIsShowLog")
        .Method<&VamuSDKBase::Login>("Login")
        .Method<&VamuSDKBase::Logout>("Logout")
        .Method<&VamuSDKBase::Exit>("Exit")
        .Method<&VamuSDKBase::Pay>("Pay")
        .Method<&VamuSDKBase::RealNameVerify>("RealNameVerify")
        .Method<&VamuSDKBase::SubmitRoleData>("SubmitRoleData")
        .Method<&VamuSDKBase::AccountCenter>("AccountCenter")
        .Method<&VamuSDKBase::RewardVideoAd>("RewardVideoAd")
        .Method<&VamuSDKBase::Test1>("Test1")
        .Method<&VamuSDKBase::Test2>("Test2")
        .Method<&VamuSDKBase::Test3>("Test3")
        .Method("Event",
                [](VamuSDKBase& sdk, std::string eventName, std::optional<engine::sdk::EventArgs> args) {
                    // The pointer leads into this lambda's own parameter, which ends with the
                    // call, so Event has to copy whatever it needs afterwards.
                    sdk.Event(eventName, args ? &*args : nullptr);
                })
        .Doc(
            "Sends an event with its arguments, a table of text keys to booleans, integers, numbers and "
            "texts, as one JSON object; without the table the SDK receives no argument.")
        .Method("GetRoleInfo", [](VamuSDKBase& sdk) { return &sdk.RoleInfo; })
        .Field<&VamuSDKBase::IsAdReady>("IsAdReady")
        .Static("Create", [](engine::SceneObject& parent) { return VamuSDKBase::Create(parent); });
    // Everything here is static, so scripts need no SDKMgr instance. Main::OnCreate has already
    // called Initilize before any of these bindings exist, which makes a call from a script an
    // additional one.
    domain.Class<SDKMgr>("SDKMgr")
        .Base<engine::Component>()
        .Static("GetVamu", []() -> VamuSDKBase* { return SDKMgr::Vamu.Get(); })
        .Static("SetVamu", [](VamuSDKBase* sdk) { SDKMgr::Vamu = sdk; })
        .Static("Initilize", [] { SDKMgr::Initilize(); });
    domain.Class<GA>("GA")
        .Static("SetCustomId", [](std::string id) { GA::SetCustomId(id); })
        .Static("ProgressionEvent",
                [](int status, std::string first, std::optional<std::string> second) {
                    // ProgressionEvent is called with two or three arguments, and the optional
                    // picks between them: a script passing 1 and "w1" reaches the shorter call,
                    // while adding "s2" reaches the longer one.
                    if (second)
                        GA::ProgressionEvent(status, first, *second);
                    else
                        GA::ProgressionEvent(status, first);
                })
        .Static("DesignEvent", [](std::string name, float value) { GA::DesignEvent(name, value); })
        .Static("ErrorEvent", [](std::string message) { GA::ErrorEvent(message); })
        .Static("ResourceEvent", [](int flow, std::string currency, float amount, std::string type,
                                    std::string id) { GA::ResourceEvent(flow, currency, amount, type, id); });
    // The completion callback arrives as a std::function and is moved on to RewardedAds, so this
    // lambda keeps no hold on the script function.
    domain.Class<RewardedAds>("RewardedAds")
        .Static("LoadReward", [] { RewardedAds::LoadReward(); })
        .Static("ShowReward", [](std::function<void()> done) { RewardedAds::ShowReward(std::move(done)); })
        .Static("IsReadyReward", [] { return RewardedAds::IsReadyReward(); });
    domain.Class<EngineAnalytics>("EngineAnalytics")
        .Static("CustomEvent",
                [](std::string name, std::optional<engine::sdk::EventArgs> data) {
                    // Without a table the call taking only a name is used, so no empty argument
                    // set has to be made up for it.
                    if (data)
                        EngineAnalytics::CustomEvent(name, *data);
                    else
                        EngineAnalytics::CustomEvent(name);
                })
        .Doc("A custom event, with an optional table of text keys to booleans, integers, numbers and texts.")
        .Static("SetUserId", [](std::string id) { EngineAnalytics::SetUserId(id); });
}

}  // namespace

// An exception thrown by any of these steps ends StartTask before StartMain, so the hot-fix code
// does not start with part of its bindings.
void BindApplication(Domain& domain) {
    BindRegistry(domain);
    BindUI(domain);
    Orn::BindPointerComponents(domain);
    BindPartners(domain);
}

}  // namespace OrnApp
