/*
 * Keeps the process-wide table of shaders, seeded with the built-in ones on first use. Find scans
 * it for an exact name, and Register appends after Find has missed, so names stay unique.
 */
#include "engine/render/Shader.h"

#include <deque>

namespace engine {

namespace {
// A deque keeps the addresses of registered shaders stable.
std::deque<Shader>& Shaders() {
    static std::deque<Shader> all{
        {"Standard", false}, {"Unlit/Color", false}, {"Custom/OcclusionTransparent", true}};
    return all;
}
}  // namespace

const Shader* Shader::Find(std::string_view name) {
    for (const Shader& s : Shaders())
        if (s.name == name) return &s;
    return nullptr;
}

const Shader& Shader::Register(std::string name, bool transparent) {
    if (const Shader* s = Find(name)) return *s;
    return Shaders().emplace_back(std::move(name), transparent);
}

}  // namespace engine
