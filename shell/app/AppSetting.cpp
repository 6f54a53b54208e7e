/*
 * Sets the fallback design size that GameSettingManager::LoadGameSetting later reads.
 */
#include "shell/app/AppSetting.h"

#include "shell/app/Settings.h"

namespace OrnApp {

void AppSetting::Initialize() {
    Orn::Settings::ScreenMin = ScreenMin;
}

}  // namespace OrnApp
