#pragma once
// The application's own choice of the reference screen size, copied into Orn::Settings at start.
#include <glm/vec2.hpp>

namespace OrnApp {

class AppSetting {
public:
    AppSetting() = delete;

    static inline glm::vec2 ScreenMin{1080.0f, 1920.0f};

    // Copies ScreenMin into Orn::Settings::ScreenMin.
    static void Initialize();
};

}  // namespace OrnApp
