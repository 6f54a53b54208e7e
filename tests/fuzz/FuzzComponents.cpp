/*
 * Registers small component types whose readers call the field-reading functions for scalars,
 * vectors, lists and references, so that fuzzed documents reach those paths without real
 * components. Each reader copies fields into its struct or reads and drops them. Registration has
 * to come before the parsing of a document that names these types.
 */
#include <string>
#include <vector>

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

// Holds plain pointers to other objects of the scene, filled from references and not owned.
struct Link : engine::Component {
    engine::SceneObject* target = nullptr;
    Body* body = nullptr;
};

struct Marker : engine::Component {};

// Every list form: scalars, vectors and records with references.
struct Route : engine::Component {
    std::vector<glm::vec3> points;
    std::vector<std::string> names;
    std::vector<int> counts;
    std::vector<float> weights;
    std::vector<engine::SceneObject*> stops;
};

}  // namespace

void RegisterFuzzComponents() {
    using engine::ComponentRegistry;
    using engine::FieldReader;
    // Fuzz targets call this for each input. Body is registered first and stands for the whole
    // set, so later calls return here.
    if (ComponentRegistry::IsRegistered("Body")) return;
    ComponentRegistry::Register<Body>("Body", [](Body& b, const FieldReader& r) {
        b.mass = r.GetFloat("mass", 1.0f);
        b.layer = r.GetInt("layer", 0);
        b.kinematic = r.GetBool("kinematic", false);
        b.tag = r.GetString("tag", "");
        b.offset = r.GetVec3("offset", glm::vec3(0));
        b.tint = r.GetVec4("tint", glm::vec4(1));
        // The form without a default is called only when the field is present, so documents
        // without it stay valid.
        if (r.Has("required")) (void)r.GetInt("required");
    });
    ComponentRegistry::Register<Link>("Link", [](Link& l, const FieldReader& r) {
        l.target = r.GetObjectRef("target");
        l.body = r.GetComponentRef<Body>("body");
    });
    ComponentRegistry::Register<Marker>("Marker");
    ComponentRegistry::Register<Route>("Route", [](Route& route, const FieldReader& r) {
        route.points = r.GetVec3List("points");
        route.names = r.GetStringList("names");
        route.counts = r.GetIntList("counts");
        route.weights = r.GetFloatList("weights");
        (void)r.GetVec2List("corners");
        r.ForEachElement("stops", [&](const FieldReader& e, std::size_t) {
            route.stops.push_back(e.GetObjectRef("at"));
            (void)e.GetString("label", "");
            (void)e.GetComponentRef<Body>("body");
        });
    });
}

}  // namespace OrnFuzz
