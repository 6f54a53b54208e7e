#pragma once
// A text widget: the string a UI element shows and its colour. Layout and rendering come with the
// rest of the UI toolkit; this is the state other components write to.
#include <string>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"

namespace engine::ui {

class Text : public Component {
public:
    const std::string& GetText() const { return text; }
    void SetText(std::string value) { text = std::move(value); }
    const glm::vec4& GetColor() const { return color; }
    void SetColor(const glm::vec4& value) { color = value; }

private:
    std::string text;
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace engine::ui
