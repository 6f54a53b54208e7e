#include "shell/util/Utils.h"

#include "engine/core/FrameLoop.h"

namespace Orn {

void Utils::ResetShader(engine::Object*) {}

void Utils::ResetMaterialShader(engine::Object*) {}

void Utils::ApplicationQuit() { engine::FrameLoop::Quit(); }

}  // namespace Orn
