#pragma once
// Shaders known by name. Drawing only distinguishes opaque from see-through shaders; materials
// name their shader and the renderer looks it up. Main thread only.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Shader {
public:
    const std::string& GetName() const { return name; }
    // Draws with the alpha of "_Color" (see-through); opaque shaders ignore the alpha.
    bool IsTransparent() const { return transparent; }

    // nullptr for a name no shader has. Built in: "Standard", "Unlit/Color",
    // "Custom/OcclusionTransparent" (see-through).
    static const Shader* Find(std::string_view name);
    // Adds a shader (authored content); a known name keeps its first definition.
    static const Shader& Register(std::string name, bool transparent);

    Shader(std::string name, bool transparent) : name(std::move(name)), transparent(transparent) {}

private:
    std::string name;
    bool transparent;
};

}  // namespace engine
