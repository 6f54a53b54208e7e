#include "apps/orn/Pack.h"
#include "engine/ui/Registration.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/world/WorldRegistration.h"

namespace orn {

void RegisterStandardComponents() {
    engine::ui::RegisterComponents();
    // The shell's UI widgets and the update screen, after the engine's widgets they refer to.
    Orn::VersionCheckUI::RegisterComponent();
    // Characters, cameras, occluders and pickups of levels, with the physics they build on.
    Orn::RegisterWorldComponents();
}

}  // namespace orn
