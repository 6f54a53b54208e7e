/*
 * Binds the engine's classes into one script domain, starting with the colour helpers and then
 * calling each module's own bind function in turn. Colours are plain glm::vec4 values, so they
 * have no class of their own.
 */
#include "engine/script/bind/EngineBindings.h"

#include <glm/vec4.hpp>

#include "engine/script/Callback.h"
#include "engine/script/Domain.h"

namespace engine::script {

namespace {

glm::vec4 MakeColor(float r, float g, float b, std::optional<float> a) {
    // Without an alpha the colour is opaque: (1, 0, 0) becomes (1, 0, 0, 1).
    return {r, g, b, a.value_or(1.0f)};
}

void BindColors(Domain& domain) {
    domain.Function("engine.Color.New", &MakeColor);
    domain.Api().Doc(
        "engine.Color", "",
        "Colours are engine.Vector4 values whose r, g, b, a are x, y, z, w (0..1); New's alpha defaults "
        "to 1.");
    domain.Set("engine.Color.white", glm::vec4(1.0f));
    domain.Set("engine.Color.black", glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    domain.Set("engine.Color.clear", glm::vec4(0.0f));
    domain.Set("engine.Color.red", glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    domain.Set("engine.Color.green", glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    domain.Set("engine.Color.blue", glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    domain.Set("engine.Color.yellow", glm::vec4(1.0f, 0.92f, 0.016f, 1.0f));
    domain.Set("engine.Color.gray", glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

}  // namespace

void BindEngineClasses(Domain& domain) {
    // Core comes before assets because BindAssets names Object, bound in BindCore, as the base of
    // Asset.
    BindColors(domain);
    bind::BindCore(domain);
    bind::BindAssets(domain);
    bind::BindUI(domain);
    bind::BindTweens(domain);
    bind::BindPhysics(domain);
    bind::BindRender(domain);
}

}  // namespace engine::script
