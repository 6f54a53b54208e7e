#pragma once
// Static hooks of the shell.
#include "engine/core/Object.h"

namespace Orn {

class Utils {
public:
    // Called after every loaded asset and scene; a game may fix up shaders here. Does nothing.
    static void ResetShader(engine::Object* obj);
    static void ResetMaterialShader(engine::Object* m);
    // Asks the platform to quit the application.
    static void ApplicationQuit();
};

}  // namespace Orn
