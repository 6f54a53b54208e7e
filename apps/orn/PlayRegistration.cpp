#include "apps/orn/PlayRegistration.h"

#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/render/UIRenderer.h"
#include "engine/render/WorldRenderer.h"
#include "engine/sdk/Partners.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Registration.h"
#include "shell/app/boot/Main.h"
#include "shell/ui/Registration.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/world/WorldRegistration.h"

namespace orn {

void RegisterPlayComponents() {
    engine::ui::RegisterComponents();
    Orn::RegisterUIComponents();
    Orn::VersionCheckUI::RegisterComponent();
    Orn::RegisterWorldComponents();
    engine::ComponentRegistry::RegisterOnce<OrnApp::Main>("OrnApp.Main");
    // The analytics SDK's own settings object, which the startup scene carries inactive.
    engine::ComponentRegistry::RegisterOnce<engine::sdk::analytics::SettingsComponent>("AnalyticsSettings");
}

engine::render::Picture RenderScreen() {
    engine::SceneObject* canvasObject = engine::SceneObject::Find("UICanvas");
    engine::ui::Canvas* canvas = canvasObject ? canvasObject->GetComponent<engine::ui::Canvas>() : nullptr;
    if (!canvas) throw std::runtime_error("there is no \"UICanvas\" with a canvas to draw");
    engine::render::RenderOptions options;
    options.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    // With a world on screen the UI is drawn over the main camera's view of it.
    if (engine::Camera* camera = engine::Camera::GetMain()) {
        options.clearColor = glm::vec4(0.0f);
        const glm::ivec2 size = canvas->GetScreenSize();
        engine::render::Picture frame = engine::render::RenderWorld(*camera, size.x, size.y);
        engine::render::Composite(frame, engine::render::RenderCanvas(*canvas, options));
        return frame;
    }
    return engine::render::RenderCanvas(*canvas, options);
}

std::string SaveScreenshot(const std::filesystem::path& file) {
    try {
        engine::render::WritePng(RenderScreen(), file);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace orn
