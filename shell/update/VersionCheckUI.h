#pragma once
// The update screen: background with a logo, progress bar, status line, version line and a modal
// dialog with a title, a message and one or two buttons. A component on the instance of the
// built-in template "VersionCheck/VersionCheckUI" (which sets every reference below); the hot-update
// manager drives it. One dialog at a time: a request while one is open is dropped.
// Main thread only; the animations run on the task runtime.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "shell/tasks/CTask.h"

namespace Orn {

class VersionCheckUI : public engine::Component {
public:
    engine::Handle<engine::ui::Slider> sliderProg;
    engine::Handle<engine::ui::Text> txtInfo;
    // Root of the dialog; the dialog is visible while its scale is not zero.
    engine::Handle<engine::SceneObject> goConfirm;
    engine::Handle<engine::ui::Text> txtConfirmTitle;
    engine::Handle<engine::ui::Text> txtConfirmContent;
    engine::Handle<engine::ui::Button> btnConfirm;
    engine::Handle<engine::ui::Button> btnCancel;
    engine::Handle<engine::ui::Text> btnConfirmText;
    engine::Handle<engine::ui::Text> btnCancelText;
    engine::Handle<engine::ui::Text> txtVersion;
    // The open dialog's callbacks; either may be empty.
    std::function<void()> confirmCB;
    std::function<void()> cancelCB;
    // Runs each time a dialog has closed (after its callback), so that a waiting one can open.
    std::function<void()> onConfirmClosed;

    // Opens the dialog (scale-in animation, not awaited) unless one is visible or still closing.
    // With isAlert only the confirm button shows.
    void Confirm(std::function<void()> confirmcb, std::function<void()> cancelcb, const std::string& content,
                 const std::string& title, bool isAlert);
    bool IsConfirmVisible() const;
    // A button was pressed and the dialog's closing animation is running.
    bool IsConfirmClosing() const { return closing; }
    // Each starts CloseConfirm with the matching callback as a root task. A click while the dialog
    // is already closing is ignored, so one answer never runs its callback twice.
    void btnConfirm_Click();
    void btnCancel_Click();
    // Plays the scale-out animation (awaited), hides the dialog, then runs `action` if present.
    Tasks::CTask<> CloseConfirm(std::function<void()> action);

    static constexpr std::string_view kTemplateName = "VersionCheck/VersionCheckUI";
    // A new screen from the built-in template under `parent` (the UI canvas's node); its texts and
    // logo from the built-in atlas "VersionCheck/VersionCheckAtlas". Raises std::runtime_error when
    // the template is missing and DocumentError (file and place) when it is malformed.
    static VersionCheckUI* Create(engine::Node* parent);

    // Registers the component type "VersionCheckUI" (fields: the references above, by their
    // names) after the UI components it refers to.
    static void RegisterComponent();

protected:
    void OnCreate() override;
    void OnFirstFrame() override;

private:
    void ChooseLogo();
    bool closing = false;
    bool confirmOpen = false;
};

}  // namespace Orn
