#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/serialize/ComponentRegistry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace OrnFuzz {
namespace {

struct Body : engine::Component {
    float mass = 0;
    int layer = 0;
    bool kinematic = false;
    std::string tag;
    glm::vec3 offset{};
    glm::vec4 tint{};
};

struct Link : engine::Component {
    engine::SceneObject* target = nullptr;
    Body* body = nullptr;
};

struct Marker : engine::Component {};

}  // namespace

void RegisterFuzzComponents() {
    using engine::ComponentRegistry;
    using engine::FieldReader;
    if (ComponentRegistry::IsRegistered("Body")) return;
    ComponentRegistry::Register<Body>("Body", [](Body& b, const FieldReader& r) {
        b.mass = r.GetFloat("mass", 1.0f);
        b.layer = r.GetInt("layer", 0);
        b.kinematic = r.GetBool("kinematic", false);
        b.tag = r.GetString("tag", "");
        b.offset = r.GetVec3("offset", glm::vec3(0));
        b.tint = r.GetVec4("tint", glm::vec4(1));
        if (r.Has("required")) (void)r.GetInt("required");
    });
    ComponentRegistry::Register<Link>("Link", [](Link& l, const FieldReader& r) {
        l.target = r.GetObjectRef("target");
        l.body = r.GetComponentRef<Body>("body");
    });
    ComponentRegistry::Register<Marker>("Marker");
}

}  // namespace OrnFuzz
