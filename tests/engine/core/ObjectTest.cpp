// Handles, names, layers and component look-up.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

class DerivedProbe : public Probe {
public:
    using Probe::Probe;
};

class ObjectTest : public EngineTest {
protected:
    Journal journal;
};

TEST_F(ObjectTest, HandlesCompareByWhatTheyResolveTo) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    Handle<SceneObject> ha(a), ha2(a), hb(b), none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ha, ha2);
    EXPECT_FALSE(ha == hb);
    EXPECT_EQ(ha->GetName(), "a");

    DerivedProbe* s = a->AddComponent<DerivedProbe>(journal, "s");
    Handle<Component> asBase = Handle<DerivedProbe>(s);
    EXPECT_EQ(asBase.Get(), static_cast<Component*>(s));

    SceneObject::DestroyImmediate(a);
    SceneObject::Destroy(b);
    EXPECT_EQ(ha, hb);  // both stale: both resolve to nothing
    EXPECT_EQ(ha, none);
    EXPECT_FALSE(asBase);
}

TEST_F(ObjectTest, ComponentNameIsItsObjectsName) {
    SceneObject* o = SceneObject::Create("before");
    auto* p = o->AddComponent<Probe>(journal, "p");
    EXPECT_EQ(p->GetName(), "before");
    p->SetName("after");
    EXPECT_EQ(o->GetName(), "after");
    EXPECT_EQ(SceneObject::Find("after"), o);
    EXPECT_EQ(&p->GetSceneObject(), o);
    EXPECT_EQ(&p->GetNode(), &o->GetNode());
}

TEST_F(ObjectTest, LayerOutsideRangeIsRefused) {
    SceneObject* o = SceneObject::Create("o");
    o->SetLayer(31);
    EXPECT_EQ(o->GetLayer(), 31);
    EXPECT_THROW(o->SetLayer(32), std::out_of_range);
    EXPECT_THROW(o->SetLayer(-1), std::out_of_range);
    EXPECT_EQ(o->GetLayer(), 31);
}

TEST_F(ObjectTest, ComponentLookUpByExactOrBaseType) {
    SceneObject* root = SceneObject::Create("root");
    auto* plain = root->AddComponent<Probe>(journal, "plain");
    auto* derived = root->AddComponent<DerivedProbe>(journal, "derived");
    EXPECT_EQ(root->GetComponent<Probe>(), plain);  // first match in order of addition
    EXPECT_EQ(root->GetComponent<DerivedProbe>(), derived);
    EXPECT_EQ(root->GetComponents<Probe>(), (std::vector<Probe*>{plain, derived}));
    EXPECT_EQ(root->GetComponents<Component>().size(), 2u);

    SceneObject* hidden = SceneObject::Create("hidden", &root->GetNode());
    SceneObject* deep = SceneObject::Create("deep", &hidden->GetNode());
    auto* deepDerived = deep->AddComponent<DerivedProbe>(journal, "deep");
    hidden->SetActive(false);
    SceneObject::Destroy(derived);
    EXPECT_EQ(root->GetComponentInChildren<DerivedProbe>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<DerivedProbe>(true), deepDerived);
    hidden->SetActive(true);
    EXPECT_EQ(root->GetComponentInChildren<DerivedProbe>(), deepDerived);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), plain);
    EXPECT_EQ(deep->GetComponentInChildren<Probe>(), deepDerived);
    root->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
}

}  // namespace
}  // namespace engine::test
