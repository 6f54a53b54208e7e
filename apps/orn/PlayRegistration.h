#pragma once
// The component types a startup scene and the shell's templates may use when `orn play` runs them,
// and the screenshot of the running canvas.
#include <filesystem>
#include <span>
#include <string>

#include <glm/vec2.hpp>

#include "engine/render/UIRenderer.h"

namespace orn {

// Registers the engine's, the shell's and the entry component's types; calling it again does nothing.
void RegisterPlayComponents();
// Draws the screen: the main camera's view of the world, if there is one, under the UI canvas
// "UICanvas". Throws std::runtime_error when there is no such canvas.
engine::render::Picture RenderScreen();
// RenderScreen into a PNG, with a ring at each touch mark (screen pixels from the lower-left
// corner); answers what went wrong, or empty.
std::string SaveScreenshot(const std::filesystem::path& file, std::span<const glm::vec2> touchMarks = {});

}  // namespace orn
