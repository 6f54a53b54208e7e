#pragma once
// Internal to shell/update: the update screen and its dialogs as the flow uses them (the texts are
// those of shell/update/texts/UpdateTexts.h); dialogs open through the screen's Confirm. Keeping the
// screen behind these few calls lets the flow's files stay free of its widgets.
#include <functional>
#include <string>

#include "shell/tasks/CTask.h"
#include "shell/update/texts/UpdateTexts.h"

namespace Orn {
class VersionCheckMgr;
}

namespace Orn::detail {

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
