/*
 * Registers the component types that a play run needs and produces pictures of the simulated
 * screen. SaveScreenshot gets its picture from RenderScreen, draws the touch marks over it and
 * writes a PNG. RenderScreen finds the UI canvas by name in the live scene, and puts the main
 * camera's view beneath it when there is a camera.
 */
#include "apps/orn/PlayRegistration.h"

#include <cmath>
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

namespace {

// A ring with a dot at each point (screen pixels from the lower-left corner), in magenta with a
// dark rim so that it shows on any UI.
void DrawMarks(engine::render::Picture& picture, std::span<const glm::vec2> marks) {
    constexpr float kRing = 22.0f, kWidth = 3.0f, kDot = 4.0f;
    auto plot = [&](int x, int y, glm::u8vec4 colour) {
        // Clips pixel by pixel, so a mark near an edge shows the part that fits.
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
        // Four bytes a pixel, row after row: in a picture 100 wide, x 3 and y 2 give (200 + 3) * 4
        // = 812.
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                               static_cast<std::size_t>(x)) *
                              4;
        for (int c = 0; c < 4; ++c) picture.rgba[i + static_cast<std::size_t>(c)] = colour[c];
    };
    for (const glm::vec2 mark : marks) {
        // Picture rows count from the top but marks from the bottom: at height 720, a mark at y 0
        // lands on row 719.
        const float cx = mark.x, cy = static_cast<float>(picture.height) - 1.0f - mark.y;
        // 27 pixels each way, enough for the rim's outer radius of 25.
        const int reach = static_cast<int>(kRing + kWidth + 2);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
                const int x = static_cast<int>(std::lround(cx)) + dx,
                          y = static_cast<int>(std::lround(cy)) + dy;
                // The magenta test must come first, because the rim's wider bands contain the
                // magenta ones. The ring is magenta from 20.5 to 23.5 pixels and its rim reaches
                // from 19 to 25.
                if (std::abs(d - kRing) <= kWidth / 2 || d <= kDot)
                    plot(x, y, {255, 0, 200, 255});
                else if (std::abs(d - kRing) <= kWidth / 2 + 1.5f || d <= kDot + 1.5f)
                    plot(x, y, {30, 0, 20, 255});
            }
    }
}

}  // namespace

// Throws if the canvas is missing, even when a camera could show a world.
engine::render::Picture RenderScreen() {
    engine::SceneObject* canvasObject = engine::SceneObject::Find("UICanvas");
    engine::ui::Canvas* canvas = canvasObject ? canvasObject->GetComponent<engine::ui::Canvas>() : nullptr;
    if (!canvas) throw std::runtime_error("there is no \"UICanvas\" with a canvas to draw");
    engine::render::RenderOptions options;
    options.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    // With a world on screen the UI is drawn over the main camera's view of it.
    if (engine::Camera* camera = engine::Camera::GetMain()) {
        // The UI layer must start out transparent here, since an opaque black background would
        // hide the world under it.
        options.clearColor = glm::vec4(0.0f);
        const glm::ivec2 size = canvas->GetScreenSize();
        engine::render::WorldRenderOptions world;
        world.blobShadows = true;  // the characters stand on the ground rather than float over it
        engine::render::Picture frame = engine::render::RenderWorld(*camera, size.x, size.y, world);
        engine::render::Composite(frame, engine::render::RenderCanvas(*canvas, options));
        return frame;
    }
    return engine::render::RenderCanvas(*canvas, options);
}

// Returns an empty string on success and the error's text on failure, so a missing canvas does not
// end the run with an exception.
std::string SaveScreenshot(const std::filesystem::path& file, std::span<const glm::vec2> touchMarks) {
    try {
        engine::render::Picture frame = RenderScreen();
        // Drawn on the finished picture, so the marks lie over the UI and never enter the scene.
        DrawMarks(frame, touchMarks);
        engine::render::WritePng(frame, file);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace orn
