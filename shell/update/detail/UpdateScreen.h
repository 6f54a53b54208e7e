#pragma once
// Internal to shell/update: the update screen's texts and dialogs as the flow uses them. The texts
// are the localised ones of VerCheckLang; dialogs open through the screen's Confirm. Keeping both
// behind these few calls lets the flow's files stay free of the screen's widgets.
#include <functional>
#include <string>

#include "shell/tasks/CTask.h"

namespace Orn {
class VersionCheckMgr;
}

namespace Orn::detail {

enum class UpdateText {
    InitRes,
    CheckResInfo,
    ErrorTitle,
    Request_Version_Error,
    Version_Platform_Error,
    Version_Low,
    Version_Update,
    Version_Update_Complate,
    Version_Update_Error,
    Version_Update_SaveError,
    Version_Update_MD5Error,
    Version_Update_Confirm_Title,
    Version_Update_Confirm_Content,
    ConfigInit,
    ConfigInit_Error,
    // Texts added to the screen's table after its first rows (same keys as the names).
    Version_Update_NoSpace,
    // The server's manifest was refused (unreadable, a name outside the resource folder).
    Manifest_Invalid,
    // The version record was refused (no resource address, one that is not http or https).
    Version_Info_Invalid,
    // A boot stage after the check failed; {0} is its error.
    Boot_Stage_Error,
};

std::string Text(UpdateText id);

// Loads the screen's template from the built-in resources, instantiates it under the UI manager's
// canvas (filling it) and keeps it as the manager's checkUI. Without the template or a canvas the
// check runs without a screen, which the log says once.
void OpenScreen(VersionCheckMgr& mgr);
// The UI manager's fade-out of the screen; done at once without a screen.
Tasks::CTask<> FadeOutScreen(VersionCheckMgr& mgr);
// Destroys the screen's scene object if it still exists.
void DestroyScreen(VersionCheckMgr& mgr);

// Opens the screen's dialog (dropped by the screen while another one is open). Without a screen
// nothing is shown, but the request is still recorded on the manager (VersionCheckMgr::lastDialog).
// Whether the screen's dialog is open or closing, so that a new one would be dropped.
bool DialogBusy(const VersionCheckMgr& mgr);
// Has `next` run each time the screen's dialog has closed.
void WhenDialogCloses(VersionCheckMgr& mgr, std::function<void()> next);
void OpenDialog(VersionCheckMgr& mgr, std::function<void()> confirm, std::function<void()> cancel,
                const std::string& content, const std::string& title, bool isAlert);

}  // namespace Orn::detail
