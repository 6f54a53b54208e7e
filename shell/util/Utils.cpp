#include "shell/util/Utils.h"

#include "engine/app/Device.h"
#include "engine/core/FrameLoop.h"

namespace Orn {

void Utils::ResetShader(engine::Object*) {}

void Utils::ResetMaterialShader(engine::Object*) {}

void Utils::ApplicationQuit() {
    // Through the device when there is one: it records and logs the quit and saves the preferences.
    if (engine::Device::IsOpen()) {
        engine::Device::Current().Quit();
    } else {
        engine::FrameLoop::Quit();
    }
}

}  // namespace Orn
