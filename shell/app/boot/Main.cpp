#include "shell/app/boot/Main.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "engine/app/Device.h"
#include "engine/core/FrameSettings.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "shell/app/AppSetting.h"
#include "shell/app/CLog.h"
#include "shell/app/DevelopmentKeys.h"
#include "shell/app/GameSettingManager.h"
#include "shell/app/Settings.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/app/boot/Mgr.h"
#include "shell/script/ScriptValue.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/sdk/SDKMgr.h"
#include "shell/tasks/CTaskExtension.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/update/BootGuard.h"

namespace OrnApp {
namespace {

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

std::string LocalNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

}  // namespace

void Main::OnCreate() {
    AppSetting::Initialize();
    ::GameSettingManager::LoadGameSetting();
    // The canvas of the start scene fitted itself before the profile chose the design resolution
    // and orientation; fit it again now rather than one repeat later.
    if (engine::SceneObject* canvas = engine::SceneObject::Find("UICanvas"))
        if (auto* adaptive = canvas->GetComponent<CanvasAdaptive>()) adaptive->Adaptive();
    Orn::CLog::Sys(fmt::format("启用版本检测:{}   反射调用未绑定方法:{}",
                               BoolText(Orn::Settings::IsVersionCheck),
                               BoolText(Orn::Settings::HotFixUnbound)) +
                   " HTTPServer:" + Orn::Settings::HTTPServerURL.value_or(""));
    LogSys();
    SDKMgr::Initilize();
    engine::SceneObject::KeepAcrossScenes(&GetSceneObject());
}

void Main::LogSys() {
    if (!Orn::CLog::IsDebug()) return;
    const engine::Device& device = engine::Device::Current();
    const engine::DeviceProfile& p = device.GetProfile();
    // Each line ends in CR LF, the last one included: log viewers on the phone expect it.
    std::string text =
        "系统信息: " + p.engineName + fmt::format("版本:{} 当前时间:{}\r\n", p.engineVersion, LocalNow());
    text += fmt::format("<b>Platform:</b>{}\r\n", Orn::Settings::PlatformName());
    text += fmt::format("<b>StreamingAssetsPath:</b>{}\r\n", device.GetStreamingAssetsPath().string());
    text += fmt::format("<b>PersistentDataPath:</b>{}\r\n", device.GetPersistentDataPath().string());
    text += fmt::format("<b>TemporaryCachePath:</b>{}\r\n", device.GetTemporaryCachePath().string());
    text += fmt::format("<b>UDID:</b>{}\r\n", p.uniqueIdentifier);
    text += fmt::format("<b>DeviceModel:</b>{}\r\n", p.model);
    text += fmt::format("<b>SystemMemorySize:</b>{}\r\n", p.memoryMB);
    text += fmt::format("<b>BundleIdentifier:</b>{}\r\n", p.bundleIdentifier);
    text += fmt::format("<b>Version:</b>{}\r\n", p.appVersion);
    text += fmt::format("<b>InternetReachability:</b>{}\r\n", engine::ToString(device.GetReachability()));
    text += fmt::format("<b>systemLanguage:</b>{}\r\n", p.language);
    Orn::CLog::Log(text);
}

void Main::OnFirstFrame() {
    Orn::BootPhaseScope boot(Orn::BootPhase::Boot);
    Orn::WarnAboutDevelopmentKeys();
    engine::FrameSettings::vSyncCount = 0;
    engine::FrameSettings::runInBackground = true;
    engine::FrameSettings::sleepTimeout = engine::FrameSettings::kNeverSleep;
    Mgr::Initialize();
    Mgr::UI->Initialize();
    // A stage that fails ends the boot; the update screen must then say so and offer the way out
    // instead of staying on its last status line.
    // The dialog opens on the next frame: the task runtime is still ending the tree here.
    engine::Handle<Main> self(this);
    Orn::CTaskMgr::I->GetRoutineManager().Run(StartTask(std::move(boot)), [self](std::exception_ptr error) {
        if (!error) return;
        std::string text = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
            text = e.what();
        } catch (...) {
            engine::Log::Exception(std::string_view("a boot stage raised an unknown error"));
        }
        if (self) self->bootFailure = text;
    });
}

Orn::Tasks::CTask<> Main::StartTask(Orn::BootPhaseScope bootParameter) {
    // A parameter lives as long as the coroutine's frame; a local is left as soon as a stage's
    // error unwinds the body.
    Orn::BootPhaseScope boot = std::move(bootParameter);
    Orn::BootGuard::OnBootBegin();
    co_await Mgr::VersionCheck->Check();
    {
        Orn::BootPhaseScope phase(Orn::BootPhase::BundleManifest);
        co_await Mgr::Assetbundle->Initialize();
    }
    {
        Orn::BootPhaseScope phase(Orn::BootPhase::UIRoot);
        co_await Mgr::UI->InitializeUIRoot();
    }
    co_await Mgr::ILR->Initialize(std::make_shared<AppILRRegister>());
    {
        Orn::BootPhaseScope phase(Orn::BootPhase::Registrations);
        BindApplication(*Mgr::ILR->appdomain());
    }
    {
        // Only a start that enters the hot-fix code's Start and does not come back counts against
        // the resources: a kill or a failing stage before it says nothing about the release.
        const Orn::VersionCheckMgr& check = *Mgr::VersionCheck;
        const std::int32_t shipped = check.streamingABRes ? check.streamingABRes->Version : 0;
        Orn::BootPhaseScope phase(Orn::BootPhase::BootGuard);
        Orn::BootGuard::OnResourcesChosen(check.ResVersion, check.ResVersion > shipped);
    }
    boot.Leave();
    {
        Orn::BootPhaseScope phase(Orn::BootPhase::HotFixStart);
        Mgr::ILR->StartMain();
    }
    Orn::BootGuard::OnStarted();
    isStart = true;
}

void Main::OnFrame() {
    if (bootFailure) {
        if (Mgr::VersionCheck) Mgr::VersionCheck->ShowStageFailure(*bootFailure);
        bootFailure.reset();
    }
    if (isStart) Mgr::ILR->CallHotFixMainUpdate(engine::Time::GetDeltaTime());
}

void Main::OnFocus(bool focused) {
    if (!Mgr::ILR || !isStart) return;
    const Orn::ScriptValue args[] = {Orn::ScriptValue(focused)};
    Mgr::ILR->CallHotFix("OnApplicationFocus", args);
}

void Main::OnQuit() {
    if (!Mgr::ILR || !isStart) return;
    Mgr::ILR->CallHotFix("OnApplicationQuit");
}

void Main::OnDestroy() {
    Mgr::Dispose();
}

}  // namespace OrnApp
