// The update screen operations of the hot-update manager: each forwards to the screen in checkUI
// and does nothing while no screen is shown.
#include <string>

#include "engine/app/Device.h"
#include "engine/tween/Tweens.h"
#include "engine/tween/UITweens.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/VersionCheckUI.h"

namespace Orn {

void VersionCheckMgr::SetTitle(const std::string& title) {
    if (!checkUI || !checkUI->txtInfo) return;
    checkUI->txtInfo->SetText(title);
}

void VersionCheckMgr::SetValue(float val, bool immediately) {
    if (!checkUI || !checkUI->sliderProg) return;
    engine::ui::Slider& bar = *checkUI->sliderProg;
    engine::tween::Tweens::Kill(&bar);
    if (immediately) {
        bar.SetValue(val);
        return;
    }
    const float current = bar.GetValue();
    // The bar never moves back, except to 0.
    if (val != 0.0f && val < current) return;
    const float duration = (val - current) * 0.5f;
    if (duration <= 0.0f) {
        bar.SetValue(val);
        return;
    }
    engine::tween::ValueTo(bar, val, duration).SetEase(engine::tween::Ease::Linear);
}

void VersionCheckMgr::SetVersion(int resVersion) {
    if (!checkUI || !checkUI->txtVersion) return;
    std::string text =
        engine::Device::IsOpen() ? engine::Device::Current().GetProfile().appVersion : std::string();
    if (resVersion > 0) text += "." + std::to_string(resVersion);
    checkUI->txtVersion->SetText(std::move(text));
}

void VersionCheckMgr::SetInfo(const std::string& title, float val) {
    SetTitle(title);
    SetValue(val, false);
}

void VersionCheckMgr::ShowError(const std::string& error) {
    if (!checkUI) return;
    checkUI->Confirm(nullptr, nullptr, error, std::string(), true);
}

}  // namespace Orn
