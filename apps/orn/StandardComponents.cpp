#include "apps/orn/Pack.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/Text.h"

namespace orn {

void RegisterStandardComponents() {
    if (!engine::ComponentRegistry::IsRegistered("Text"))
        engine::ComponentRegistry::Register<engine::ui::Text>(
            "Text", [](engine::ui::Text& t, const engine::FieldReader& r) {
                t.SetText(r.GetString("text", ""));
                t.SetColor(r.GetVec4("color", glm::vec4(1.0f)));
            });
}

}  // namespace orn
