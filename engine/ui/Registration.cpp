#include "engine/ui/Registration.h"

#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/Text.h"

namespace engine::ui {

void RegisterComponents() {
    if (!ComponentRegistry::IsRegistered("Text"))
        ComponentRegistry::Register<Text>("Text", [](Text& t, const FieldReader& r) {
            t.SetText(r.GetString("text", ""));
            t.SetColor(r.GetVec4("color", glm::vec4(1.0f)));
        });
}

}  // namespace engine::ui
