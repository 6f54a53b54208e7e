// Where the check flow meets the update screen: the screen's template, its place under the UI
// manager's canvas, its dialogs and its fade-out.
#include <exception>

#include "engine/app/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/RectNode.h"
#include "shell/app/CLog.h"
#include "shell/tasks/Tasks.h"
#include "shell/ui/UIMgr.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/update/detail/UpdateScreen.h"

namespace Orn::detail {

// Reads the template's text, parses it into mgr.obj and places an active copy under the canvas, or
// under no parent when there is no canvas yet. Failures are logged and not passed on, so callers
// must expect checkUI and screenObject to be empty.
void OpenScreen(VersionCheckMgr& mgr) {
    const std::string name(VersionCheckMgr::ScreenTemplate);
    std::optional<std::string> text;
    try {
        text = engine::Resources::ReadText(name);
    } catch (const std::exception& e) {
        CLog::Error("Update screen: " + std::string(e.what()));
    }
    if (!text) {
        // The update must still run (and tell its failures through the log) without a screen.
        CLog::Warning("Update screen template missing: " + name);
        return;
    }
    try {
        // Registered before the template is parsed and copied, so that the component it names is a
        // known type by then.
        VersionCheckUI::RegisterComponent();
        mgr.obj = engine::ObjectDocument::Parse(*text, name);
        engine::Node* parent = nullptr;
        if (UIMgr::I && UIMgr::I->canvas) parent = &UIMgr::I->canvas->GetNode();
        engine::SceneObject* copy = mgr.obj->Instantiate(parent);
        copy->SetActive(true);
        mgr.checkUI = copy->GetComponent<VersionCheckUI>();
        // Zero offsets put the copy's edges exactly on its anchors.
        if (engine::ui::RectNode* rect = engine::ui::RectNode::Of(*copy)) {
            rect->SetOffsetMin({0.0f, 0.0f});
            rect->SetOffsetMax({0.0f, 0.0f});
        }
        copy->GetNode().SetLocalScale({1.0f, 1.0f, 1.0f});
        mgr.screenObject = copy;
        if (!mgr.checkUI) CLog::Error("Update screen template has no VersionCheckUI: " + name);
    } catch (const std::exception& e) {
        CLog::Error("Update screen " + name + " cannot be shown: " + e.what());
    }
}

Tasks::CTask<> FadeOutScreen(VersionCheckMgr& mgr) {
    if (UIMgr::I && mgr.screenObject) co_await UIMgr::I->UIAnim(mgr.screenObject.Get(), EUIAnim::FadeOut);
}

// Both handles are emptied as well, so the dialog functions below do nothing after this and a
// second call is harmless.
void DestroyScreen(VersionCheckMgr& mgr) {
    if (mgr.screenObject) engine::SceneObject::Destroy(mgr.screenObject.Get());
    mgr.screenObject = {};
    mgr.checkUI = {};
}

// A dialog that is still closing counts as busy. Without a screen the answer is false, so waiting
// requests do not pile up.
bool DialogBusy(const VersionCheckMgr& mgr) {
    return mgr.checkUI && (mgr.checkUI->IsConfirmVisible() || mgr.checkUI->IsConfirmClosing());
}

// There is one hook, so a later call replaces the earlier one.
void WhenDialogCloses(VersionCheckMgr& mgr, std::function<void()> next) {
    if (mgr.checkUI) mgr.checkUI->onConfirmClosed = std::move(next);
}

void OpenDialog(VersionCheckMgr& mgr, std::function<void()> confirm, std::function<void()> cancel,
                const std::string& content, const std::string& title, bool isAlert) {
    if (mgr.checkUI) mgr.checkUI->Confirm(std::move(confirm), std::move(cancel), content, title, isAlert);
}

}  // namespace Orn::detail
