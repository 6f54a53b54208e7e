// Handles, names, layers and component look-up.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/core/SceneObject.h"
#include "tests/engine/core/Probe.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::test {
namespace {

// Adds nothing to its base; it exists so that look-ups and handle conversions have a distinct
// subtype to work with.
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
    // A handle to a derived type converts to a handle to its base and still resolves to the same
    // object.
    Handle<Component> asBase = Handle<DerivedProbe>(s);
    EXPECT_EQ(asBase.Get(), static_cast<Component*>(s));

    // One object goes at once and the other is only marked for the end of the frame, yet both
    // handles must already resolve to nothing.
    SceneObject::DestroyImmediate(a);
    SceneObject::Destroy(b);
    EXPECT_EQ(ha, hb);  // both stale: both resolve to nothing
    EXPECT_EQ(ha, none);
    // The component was destroyed along with its object, so the handle converted to the base type
    // is stale too.
    EXPECT_FALSE(asBase);
}

// An object outside the scene graph, as loaded assets are.
class Loose : public Object {
public:
    // Makes an object that no scene owns, so a test decides its lifetime. MarkDestroyed is made
    // public below for the same reason.
    Loose() : Object("loose") {}
    using Object::MarkDestroyed;
};

TEST_F(ObjectTest, HandlesAreSmallPlainValuesMadeFromPointersOrReferences) {
    // Handles can be copied as raw bytes and passed by value cheaply; giving them a destructor or
    // a reference count would break this.
    static_assert(std::is_trivially_copyable_v<Handle<SceneObject>>);
    static_assert(sizeof(Handle<SceneObject>) <= 2 * sizeof(void*));
    SceneObject* o = SceneObject::Create("o");
    Handle<SceneObject> fromPointer = o;
    Handle<SceneObject> fromReference = *o;
    // Conversion may add const and go to a base class in one step, starting from a reference.
    Handle<const Object> asConstBase = *static_cast<const SceneObject*>(o);
    EXPECT_EQ(fromPointer, fromReference);
    EXPECT_EQ(asConstBase.Get(), o);
    EXPECT_FALSE(Handle<SceneObject>(nullptr));
}

TEST_F(ObjectTest, AHandleGoesFalseWhenDestructionIsRequestedAndStaysFalse) {
    SceneObject* o = SceneObject::Create("o");
    auto* p = o->AddComponent<Probe>(journal, "p");
    Handle<SceneObject> ho = o;
    Handle<Probe> hp = p;
    SceneObject::Destroy(o);  // deferred: the memory is still there until the frame ends
    EXPECT_FALSE(ho);
    EXPECT_FALSE(hp) << "a component goes with its object";
    EXPECT_EQ(hp.Get(), nullptr);
    // Dereferencing a stale handle throws, while Get returns null: callers who use Get have to
    // test the result themselves.
    EXPECT_THROW(*hp, std::runtime_error);
    StepFrames(1);
    EXPECT_FALSE(ho);
    // The arrow operator checks in the same way, now that the frame has ended and the deferred
    // destruction is done.
    EXPECT_THROW(ho->GetName(), std::runtime_error);
}

TEST_F(ObjectTest, AStaleHandleNeverResolvesToANewObjectInTheSameSlotAndAtTheSameAddress) {
    // The newest object takes the freed slot first; building it in the same storage reuses the
    // address too, which is what fooled address-based checks.
    alignas(Loose) unsigned char storage[sizeof(Loose)];
    // Placement new keeps the storage under the test's control, so each object has to be ended by
    // an explicit destructor call.
    auto* first = new (storage) Loose;
    const Handle<Loose> stale = first;
    first->~Loose();
    auto* second = new (storage) Loose;
    const Handle<Loose> fresh = second;
    EXPECT_FALSE(stale);
    EXPECT_EQ(stale.Get(), nullptr);
    EXPECT_TRUE(fresh);
    // They differ because the stale one resolves to nothing and the fresh one to the second
    // object, even though both were made from the same address.
    EXPECT_FALSE(stale == fresh);
    second->~Loose();
    EXPECT_FALSE(fresh);
}

TEST_F(ObjectTest, MarkDestroyedTurnsHandlesOfALooseObjectFalseWhileItLives) {
    Loose asset;
    // The handle is const and still changes its answer, since the state is looked up at each use
    // and not stored in the handle.
    const Handle<Object> h = asset;
    EXPECT_TRUE(h);
    // The object stays in scope until the end of the test, so the handle turns false through the
    // mark alone, not through the destructor.
    asset.MarkDestroyed();
    EXPECT_TRUE(asset.IsDestroyed());
    EXPECT_FALSE(h);
}

TEST_F(ObjectTest, AStaleHandleKnowsTheNameItsObjectHadWhenItWent) {
    SceneObject* hero = SceneObject::Create("Hero");
    Probe* probe = hero->AddComponent<Probe>(journal, "p");
    const Handle<SceneObject> object = hero;
    const Handle<Component> component = probe;
    EXPECT_EQ(object.LastName(), "") << "a live object has kept no name yet";
    // Renamed after the handles were made, to show that the name is recorded when the object goes
    // and not when the handle is created.
    hero->SetName("Fallen hero");
    SceneObject::DestroyImmediate(hero);
    EXPECT_EQ(object.LastName(), "Fallen hero");
    EXPECT_EQ(component.LastName(), "Fallen hero");  // a component goes by its object's name
    EXPECT_EQ(Handle<Object>().LastName(), "");

    // Long names are cut at a character boundary: 14 three-byte characters fit in 43 bytes.
    std::string longName;
    // Twenty characters of three bytes make 60 bytes, well over what is kept.
    for (int i = 0; i < 20; ++i) longName += "\xe5\x8b\x87";  // 勇
    Loose asset;
    asset.SetName(longName);
    const Handle<Object> assetHandle = asset;
    asset.MarkDestroyed();
    // 14 * 3 = 42 bytes. A 43rd would be the first byte of the fifteenth character and leave
    // broken UTF-8 at the end.
    EXPECT_EQ(assetHandle.LastName(), longName.substr(0, 42));

    // The slot's next object, once destroyed too, does not lend its name to the old handle.
    const Handle<Object> before = [] {
        Loose first;
        first.SetName("first");
        Handle<Object> h = first;
        first.MarkDestroyed();
        return h;
    }();
    EXPECT_EQ(before.LastName(), "first");
    {
        Loose second;  // takes the freed slot
        second.SetName("second");
        second.MarkDestroyed();
    }
    // The slot now remembers "second". The old handle must answer with nothing here, not with the
    // name of an object it never referred to.
    EXPECT_EQ(before.LastName(), "");
}

TEST_F(ObjectTest, ObjectsMadeAndDroppedOnSeveralThreadsGiveBackEverySlot) {
    // Taken as a baseline, because other objects may already hold slots; only the difference
    // matters.
    const std::size_t before = detail::ObjectSlots::InUse();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            std::vector<std::unique_ptr<Loose>> kept;
            std::vector<Handle<Loose>> handles;
            for (int i = 0; i < 5000; ++i) {
                kept.push_back(std::make_unique<Loose>());
                handles.emplace_back(kept.back().get());
                // Dropping from the middle on every third round frees slots in an order unlike
                // that of their creation, while the other threads take and free slots too. Of 5000
                // objects, 1667 go this way and 3333 stay.
                if (i % 3 == 0) kept.erase(kept.begin() + static_cast<long>(kept.size() / 2));
            }
            for (const auto& k : kept)
                if (!Handle<Loose>(k.get())) ADD_FAILURE() << "a live object reads as gone";
            std::size_t alive = 0;
            // A slot reused by a later object must not revive the earlier handle; if it did, this
            // count would exceed the number of objects kept.
            for (const auto& h : handles) alive += h ? 1 : 0;
            EXPECT_EQ(alive, kept.size()) << "a handle of a dropped object still reads as alive";
        });
    // Each thread's remaining objects are destroyed when its function returns, so the slot count
    // can be compared only after all have joined.
    for (auto& t : threads) t.join();
    EXPECT_EQ(detail::ObjectSlots::InUse(), before);
}

TEST_F(ObjectTest, ComponentNameIsItsObjectsName) {
    SceneObject* o = SceneObject::Create("before");
    auto* p = o->AddComponent<Probe>(journal, "p");
    EXPECT_EQ(p->GetName(), "before");
    // The component has no name of its own: setting one through it renames the object, and look-up
    // by name follows.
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
    // Valid layers run from 0 to 31. Both neighbours of that range throw, and the layer set before
    // stays in place.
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
    // A search by base type also returns derived components, in the order they were added.
    EXPECT_EQ(root->GetComponents<Probe>(), (std::vector<Probe*>{plain, derived}));
    EXPECT_EQ(root->GetComponents<Component>().size(), 2u);

    SceneObject* hidden = SceneObject::Create("hidden", &root->GetNode());
    SceneObject* deep = SceneObject::Create("deep", &hidden->GetNode());
    auto* deepDerived = deep->AddComponent<DerivedProbe>(journal, "deep");
    hidden->SetActive(false);
    // Deferred, so the component is still in memory, but look-ups have to skip it from now on.
    SceneObject::Destroy(derived);
    // One DerivedProbe on the root is marked destroyed and the other sits below an inactive
    // object, so the default search finds neither. Passing true includes inactive objects, but not
    // destroyed components.
    EXPECT_EQ(root->GetComponentInChildren<DerivedProbe>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<DerivedProbe>(true), deepDerived);
    hidden->SetActive(true);
    EXPECT_EQ(root->GetComponentInChildren<DerivedProbe>(), deepDerived);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), plain);
    // The search starts with the object itself, so a component on a leaf is found from that leaf.
    EXPECT_EQ(deep->GetComponentInChildren<Probe>(), deepDerived);
    root->SetActive(false);
    // With the root inactive everything below it is inactive too, so even the root's own probe is
    // left out.
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
}

}  // namespace
}  // namespace engine::test
