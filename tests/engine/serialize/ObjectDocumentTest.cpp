/*
 * Checks how a JSON object document is parsed, validated and turned into live scene objects. Test
 * components are registered once with functions that read their fields; Parse uses them to reject
 * bad fields up front, and Instantiate or InstantiateInto uses them again with real references. A
 * template has one root and can be instantiated many times, while a scene document holds a list of
 * roots and fills a given scene. Errors are checked by document name, by a pointer to the failing
 * JSON value and by object path. The world is reset around each test, but the component registry
 * is shared by all of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/ObjectDocument.h"

namespace engine {
namespace {

// Besides the plain fields, it records what OnCreate could already see, which lets a test prove
// the order of field setting and lifecycle.
struct Mover : Component {
    float speed = 0;
    int count = 0;
    std::string label;
    glm::vec3 direction{0.0f};
    SceneObject* target = nullptr;
    // Starts at -1, a value no test document uses, so it also reveals an OnCreate that never ran.
    float speedAtCreate = -1;
    bool targetExistedAtCreate = false;

protected:
    void OnCreate() override {
        speedAtCreate = speed;
        targetExistedAtCreate = target != nullptr;
    }
};

struct Follower : Component {
    Mover* leader = nullptr;
};

struct Plain : Component {};

// List fields: scalars, 3-vectors and records with references.
struct Route : Component {
    // Route's reader fills this by position with {name, at, wait}, so the order of the members
    // must match that call.
    struct Stop {
        std::string name;
        SceneObject* at = nullptr;
        float wait = 0;
    };
    std::vector<glm::vec3> points;
    std::vector<std::string> tags;
    std::vector<int> weights;
    std::vector<Stop> stops;
    Mover* second = nullptr;  // a second component of one type, by index
};

// Fails only when the referenced object is named "Bad": validation sees null refs, so only
// instantiation can hit it.
struct Picky : Component {};

// Registering a name twice throws std::invalid_argument, and SetUp calls this before each test.
// The static initialiser runs the registrations on the first call and skips them afterwards.
void RegisterTestComponents() {
    static const bool once = [] {
        ComponentRegistry::Register<Mover>("Mover", [](Mover& m, const FieldReader& r) {
            // A getter without a fallback makes a number required: leaving out "speed" is an
            // error, while "count" then becomes 1. An object reference may be left out too, as
            // several documents below do with "target".
            m.speed = r.GetFloat("speed");
            m.count = r.GetInt("count", 1);
            m.label = r.GetString("label", "");
            m.direction = r.GetVec3("direction", glm::vec3(0, 0, 1));
            m.target = r.GetObjectRef("target");
        });
        ComponentRegistry::Register<Follower>("Follower", [](Follower& f, const FieldReader& r) {
            // Names a component type as well as an object, so resolving can fail in two ways: the
            // object has no such component, or the named one is not a Mover.
            f.leader = r.GetComponentRef<Mover>("leader");
        });
        ComponentRegistry::Register<Plain>("Plain");
        ComponentRegistry::Register<Route>("Route", [](Route& route, const FieldReader& r) {
            route.points = r.GetVec3List("points");
            route.tags = r.GetStringList("tags");
            route.weights = r.GetIntList("weights");
            // Each element gets its own reader, which is how an error inside a stop keeps its
            // index, for example /components/0/fields/stops/0/name.
            r.ForEachElement("stops", [&](const FieldReader& e, std::size_t) {
                route.stops.push_back({e.GetString("name"), e.GetObjectRef("at"), e.GetFloat("wait", 0.0f)});
            });
            route.second = r.GetComponentRef<Mover>("second");
        });
        ComponentRegistry::Register<Picky>("Picky", [](Picky&, const FieldReader& r) {
            // The test of o comes first because the reference is null during validation, and
            // GetName would then be called on a null pointer.
            if (SceneObject* o = r.GetObjectRef("other"); o && o->GetName() == "Bad")
                r.Fail("other", "may not be Bad");
        });
        return true;
    }();
    (void)once;
}

class ObjectDocumentTest : public ::testing::Test {
protected:
    // The reset clears what an earlier test left in the world. Registration happens just once per
    // process, so the registered types have to outlive World::Reset.
    void SetUp() override {
        World::Reset();
        RegisterTestComponents();
    }
    void TearDown() override { World::Reset(); }
};

// The references cross the tree in both directions: Root's Mover points down to Panel/Title, which
// comes later in the text, and Panel's Follower points up to Root. Paths start below the
// template's root whichever object holds them, so the empty ref names Root itself and not Panel.
constexpr const char* kTemplate = R"({
  "name": "Root", "layer": 3, "position": [1, 2, 3], "scale": [2, 2, 2],
  "components": [{"type": "Mover", "fields": {"speed": 2.5, "count": 4, "label": "hi",
                                              "target": {"ref": "Panel/Title"}}}],
  "children": [
    {"name": "Panel", "active": false, "rotation": [0, 0, 0.7071068, 0.7071068],
     "components": [{"type": "Follower", "fields": {"leader": {"ref": "", "component": "Mover"}}}],
     "children": [{"name": "Title", "components": [{"type": "Plain", "enabled": false}]}]},
    {"name": "Footer"}
  ]
})";

TEST_F(ObjectDocumentTest, TemplateInstantiatesTreeWithComponentsFieldsAndReferences) {
    const auto doc = ObjectDocument::Parse(kTemplate, "ui/root");
    EXPECT_FALSE(doc->IsScene());
    // Root, Panel, Title and Footer; nested objects count like the root.
    EXPECT_EQ(doc->GetObjectCount(), 4u);

    SceneObject* root = doc->Instantiate();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Root");
    EXPECT_EQ(root->GetLayer(), 3);
    EXPECT_EQ(root->GetNode().GetLocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(root->GetNode().GetLocalScale(), glm::vec3(2, 2, 2));
    ASSERT_EQ(root->GetNode().GetChildCount(), 2u);

    SceneObject& panel = root->GetNode().Find("Panel")->GetSceneObject();
    SceneObject& title = root->GetNode().Find("Panel/Title")->GetSceneObject();
    // Panel is switched off by its own flag, and that must not spread up to the root.
    EXPECT_FALSE(panel.IsActiveSelf());
    EXPECT_TRUE(root->IsActiveSelf());
    // x, y, z, w in the document; a quarter turn about z.
    EXPECT_NEAR(panel.GetNode().GetLocalRotation().z, 0.7071068f, 1e-5f);
    EXPECT_NEAR(panel.GetNode().GetLocalRotation().w, 0.7071068f, 1e-5f);

    auto* mover = root->GetComponent<Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(mover->speed, 2.5f);
    EXPECT_EQ(mover->count, 4);
    EXPECT_EQ(mover->label, "hi");
    EXPECT_EQ(mover->direction, glm::vec3(0, 0, 1));  // fallback
    EXPECT_EQ(mover->target, &title);                 // a later object resolves too
    // Fields are applied before the lifecycle starts.
    EXPECT_FLOAT_EQ(mover->speedAtCreate, 2.5f);
    EXPECT_TRUE(mover->targetExistedAtCreate);

    auto* follower = panel.GetComponent<Follower>();
    ASSERT_NE(follower, nullptr);
    // The Follower sits on Panel, so finding Root's Mover proves that an empty ref is not relative
    // to the holder.
    EXPECT_EQ(follower->leader, mover);
    EXPECT_FALSE(title.GetComponent<Plain>()->IsEnabled());
}

TEST_F(ObjectDocumentTest, EachInstantiationIsAnIndependentCopyUnderTheParent) {
    const auto doc = ObjectDocument::Parse(kTemplate, "ui/root");
    SceneObject* parent = SceneObject::Create("Parent");
    // The parsed document is not used up by an instantiation; the second call below builds another
    // full tree from it.
    SceneObject* a = doc->Instantiate(&parent->GetNode());
    SceneObject* b = doc->Instantiate(&parent->GetNode());
    ASSERT_NE(a, b);
    EXPECT_EQ(a->GetNode().GetParent(), &parent->GetNode());
    EXPECT_EQ(parent->GetNode().GetChildCount(), 2u);
    // References point into their own copy.
    EXPECT_EQ(b->GetComponent<Mover>()->target, &b->GetNode().Find("Panel/Title")->GetSceneObject());
    EXPECT_NE(a->GetComponent<Mover>()->target, b->GetComponent<Mover>()->target);
}

TEST_F(ObjectDocumentTest, SceneDocumentFillsTheSceneAndResolvesFromRootNames) {
    // The top-level key "objects" makes this a scene document. With several roots, a reference has
    // to begin with a root's name, hence World/Hero, whereas a template's path leaves its root
    // out.
    const auto doc = ObjectDocument::Parse(R"({"objects": [
        {"name": "Camera", "components": [{"type": "Mover", "fields": {"speed": 1, "target": {"ref": "World/Hero"}}}]},
        {"name": "World", "children": [{"name": "Hero"}]}]})",
                                           "scene/forest");
    ASSERT_TRUE(doc->IsScene());
    Scene* other = Scenes::Create("Other", false);
    Scene* scene = Scenes::Create("Forest", true);
    // Forest is passed in explicitly while Other is the active scene, so objects created in the
    // active scene by mistake would show up in the check on Other below.
    doc->InstantiateInto(*scene);
    EXPECT_EQ(Scenes::GetActive(), other);  // the active scene is left as it was
    const auto roots = scene->GetRootObjects();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->GetName(), "Camera");
    EXPECT_EQ(roots[0]->GetComponent<Mover>()->target->GetName(), "Hero");
    EXPECT_TRUE(other->GetRootObjects().empty());

    // Calling the function meant for the other kind of document is a caller's mistake, not a fault
    // in the text, so it is a std::logic_error and not a DocumentError.
    EXPECT_THROW(doc->Instantiate(), std::logic_error);
    EXPECT_THROW(ObjectDocument::Parse(kTemplate, "t")->InstantiateInto(*scene), std::logic_error);
}

TEST_F(ObjectDocumentTest, FailureAtInstantiationLeavesNothingBehind) {
    // Parse accepts this document, since Picky sees a null reference during validation. The
    // failure needs the resolved object, so it comes when the tree is already being built, and
    // that tree must then be removed again.
    const auto doc = ObjectDocument::Parse(
        R"({"name": "Root", "children": [{"name": "Bad"}], "components": [{"type": "Picky", "fields": {"other": {"ref": "Bad"}}}]})",
        "picky");
    Scene* scene = Scenes::Create("S", false);
    try {
        doc->Instantiate();
        FAIL() << "expected a DocumentError";
    } catch (const DocumentError& e) {
        // The place is still reported at this late stage, so a failure during instantiation can be
        // traced to the JSON as precisely as one from Parse.
        EXPECT_EQ(e.GetPlace(), "/components/0/fields/other");
    }
    EXPECT_TRUE(scene->GetRootObjects().empty());
}

TEST_F(ObjectDocumentTest, BadDocumentsNameTheDocumentAndThePlace) {
    struct Case {
        const char* json;
        const char* place;
        const char* fragment;
    };
    // The place is a JSON Pointer, and an empty one means the whole document. Names may not
    // contain "/" because references use it between path steps. Layer 32 is the first value past
    // the range 0 to 31. The rows that test another Mover field still give "speed", since a
    // missing one would be reported first. The two leader rows separate a component of the wrong
    // type from one that is absent.
    const Case cases[] = {
        {R"({"name": "R", )", "", "invalid JSON"},
        {R"([1, 2])", "", "expected an object"},
        {R"({"layer": 1})", "", "needs a \"name\""},
        {R"({"name": "R", "children": [{"name": "a/b"}]})", "/children/0/name", "contains \"/\""},
        {R"({"name": "R", "colour": 1})", "/colour", "unknown key \"colour\""},
        {R"({"name": "R", "layer": 32})", "/layer", "0 to 31"},
        {R"({"name": "R", "position": [1, 2]})", "/position", "3 numbers"},
        {R"({"name": "R", "children": [{"name": "C", "components": [{"type": "Nope"}]}]})",
         "/children/0/components/0/type", "unknown component type \"Nope\""},
        {R"({"name": "R", "components": [{"type": "Mover", "fields": {}}]})", "/components/0/fields/speed",
         "is required but missing"},
        {R"({"name": "R", "components": [{"type": "Mover", "fields": {"speed": "fast"}}]})",
         "/components/0/fields/speed", "expected a number, found a string"},
        {R"({"name": "R", "components": [{"type": "Mover", "fields": {"speed": 1, "count": 1.5}}]})",
         "/components/0/fields/count", "expected an integer"},
        {R"({"name": "R", "components": [{"type": "Mover", "fields": {"speed": 1, "sped": 2}}]})",
         "/components/0/fields/sped", "unknown field \"sped\""},
        {R"({"name": "R", "components": [{"type": "Plain", "fields": {"x": 1}}]})", "/components/0/fields/x",
         "unknown field"},
        {R"({"name": "R", "components": [{"type": "Mover", "fields": {"speed": 1, "target": {"ref": "Missing"}}}]})",
         "/components/0/fields/target", "names no object"},
        {R"({"name": "R", "components": [{"type": "Mover", "fields": {"speed": 1, "target": "Panel"}}]})",
         "/components/0/fields/target", "{\"ref\""},
        {R"({"name": "R", "components": [{"type": "Plain"}, {"type": "Follower", "fields": {"leader": {"ref": "", "component": "Plain"}}}]})",
         "/components/1/fields/leader", "not the kind"},
        {R"({"name": "R", "components": [{"type": "Follower", "fields": {"leader": {"ref": "", "component": "Mover"}}}]})",
         "/components/0/fields/leader", "has no component \"Mover\""},
        {R"({"objects": [{"name": "A"}], "extra": 1})", "/extra", "unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            ObjectDocument::Parse(c.json, "bundle/doc.json");
            // ADD_FAILURE does not leave the test, so the remaining cases still run after one is
            // wrongly accepted.
            ADD_FAILURE() << "parsed although it should not";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.GetDocument(), "bundle/doc.json");
            EXPECT_EQ(e.GetPlace(), c.place);
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bundle/doc.json"), std::string::npos);
        }
    }
}

TEST_F(ObjectDocumentTest, ListFieldsAndSeveralComponentsOfOneType) {
    // The index counts components of the named type on that object, from zero: index 1 picks the
    // Mover with speed 2. An explicit null for "at" is a valid empty reference, and the second
    // stop leaves out "wait" to get its fallback of 0.
    const auto doc = ObjectDocument::Parse(R"({"name": "Root", "components": [
        {"type": "Mover", "fields": {"speed": 1}}, {"type": "Mover", "fields": {"speed": 2}},
        {"type": "Route", "fields": {"points": [[0, 0, 1], [2, 0, 1]], "tags": ["a", "b", "c"], "weights": [],
          "stops": [{"name": "gate", "at": {"ref": "Gate"}, "wait": 1.5}, {"name": "home", "at": null}],
          "second": {"ref": "", "component": "Mover", "index": 1}}}],
      "children": [{"name": "Gate"}]})",
                                           "route.json");
    SceneObject* root = doc->Instantiate();
    const std::vector<Mover*> movers = root->GetComponents<Mover>();
    ASSERT_EQ(movers.size(), 2u);
    const Route* route = root->GetComponent<Route>();
    ASSERT_EQ(route->points.size(), 2u);
    EXPECT_EQ(route->points[1], glm::vec3(2, 0, 1));
    EXPECT_EQ(route->tags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(route->weights.empty());
    ASSERT_EQ(route->stops.size(), 2u);
    EXPECT_EQ(route->stops[0].at, &root->GetNode().Find("Gate")->GetSceneObject());
    EXPECT_FLOAT_EQ(route->stops[0].wait, 1.5f);
    EXPECT_EQ(route->stops[1].at, nullptr);
    // Compared by address, because a Mover of the right type alone would not show that the index
    // was used.
    EXPECT_EQ(route->second, movers[1]);
    EXPECT_FLOAT_EQ(route->second->speed, 2.0f);
}

TEST_F(ObjectDocumentTest, AWrongListElementIsNamedByItsPointer) {
    struct Case {
        const char* fields;
        const char* place;
        const char* fragment;
    };
    // The place ends at the innermost element that is wrong. A flat [0, 0, 1] for "points" fails
    // at points/0, since its first element is a number where a vector is expected. 4294967296 is
    // 2^32, too large for a 32-bit integer.
    const Case cases[] = {
        {R"({"points": [[0, 0, 1], [2, 0]]})", "/components/0/fields/points/1",
         "field \"points\" element 1: expected an array of 3 numbers, found 2 elements"},
        {R"({"points": [0, 0, 1]})", "/components/0/fields/points/0", "element 0: expected an array of 3"},
        {R"({"points": {"x": 1}})", "/components/0/fields/points", "expected a list (a JSON array)"},
        {R"({"tags": ["a", 3]})", "/components/0/fields/tags/1",
         "element 1: expected a string, found an integer"},
        {R"({"weights": [1, 2.5]})", "/components/0/fields/weights/1", "expected an integer"},
        {R"({"weights": [4294967296]})", "/components/0/fields/weights/0", "out of range for 32 bits"},
        {R"({"stops": [{"name": "a"}, "b"]})", "/components/0/fields/stops/1",
         "expected an object, found a string"},
        {R"({"stops": [{"name": "a", "wiat": 1}]})", "/components/0/fields/stops/0/wiat",
         "unknown field \"wiat\""},
        {R"({"stops": [{}]})", "/components/0/fields/stops/0/name", "is required but missing"},
        {R"({"stops": [{"name": "a", "at": {"ref": "Nowhere"}}]})", "/components/0/fields/stops/0/at",
         "names no object"},
        {R"({"second": {"ref": "", "component": "Mover", "index": 1}})", "/components/0/fields/second",
         "none at index 1"},
        {R"({"second": {"ref": "", "component": "Mover", "index": -1}})", "/components/0/fields/second",
         "\"index\" must be an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Route comes first so that its fields are always under /components/0. The single Mover
        // behind it gives "second" something to find at index 0, which makes index 1 the first one
        // out of range.
        const std::string json = std::string(R"({"name": "R", "components": [{"type": "Route", "fields": )") +
                                 c.fields + R"(}, {"type": "Mover", "fields": {"speed": 1}}]})";
        try {
            ObjectDocument::Parse(json, "bundle/list.json");
            ADD_FAILURE() << "parsed although it should not";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.GetPlace(), c.place);
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST_F(ObjectDocumentTest, ErrorNamesTheObjectPath) {
    try {
        ObjectDocument::Parse(
            R"({"name": "Root", "children": [{"name": "Panel", "components": [{"type": "X"}]}]})", "d");
        FAIL();
    } catch (const DocumentError& e) {
        // The object path is made of names and includes the root, unlike the place, which is made
        // of JSON keys and indexes.
        EXPECT_EQ(e.GetObjectPath(), "Root/Panel");
        EXPECT_NE(std::string(e.what()).find("Root/Panel"), std::string::npos);
    }
}

TEST_F(ObjectDocumentTest, RegistryValidatesFieldsWithoutADocument) {
    // With no document there is no tree to search, so a reference is checked for its form alone:
    // {"ref": "Anything"} passes although nothing has that name, while the number 3 is refused.
    EXPECT_NO_THROW(ComponentRegistry::Validate("Mover", R"({"speed": 1, "target": {"ref": "Anything"}})"));
    // Fails because the required "speed" is missing, not because of "count".
    EXPECT_THROW(ComponentRegistry::Validate("Mover", R"({"count": 1})"), DocumentError);
    EXPECT_THROW(ComponentRegistry::Validate("Mover", R"({"speed": 1, "target": 3})"), DocumentError);
    EXPECT_THROW(ComponentRegistry::Validate("Unknown", "{}"), DocumentError);
    EXPECT_THROW(ComponentRegistry::Validate("Mover", "[]"), DocumentError);
    // This refusal of a second registration is why RegisterTestComponents guards itself with a
    // static.
    EXPECT_THROW(ComponentRegistry::Register<Plain>("Plain"), std::invalid_argument);
    EXPECT_TRUE(ComponentRegistry::IsRegistered("Follower"));
}

}  // namespace
}  // namespace engine
