#include "apps/orn/Pack.h"
#include "engine/ui/Registration.h"

namespace orn {

void RegisterStandardComponents() { engine::ui::RegisterComponents(); }

}  // namespace orn
