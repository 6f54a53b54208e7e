/*
 * Checks what a bullet does to the things it strikes: which callbacks fire, how hit points drop
 * and how hard the struck body is pushed. Targets differ by layer, since entities, things and
 * other layers are handled differently. Some tests let the physics world produce the contact,
 * while others hand a made-up collision to the handler and then simulate one step so that a queued
 * push turns into velocity. The fixture's callbacks collect the reports in vectors for the tests
 * to compare. The last test covers drop items, which report the number in the name of whatever
 * enters their trigger.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "shell/world/BulletCollider.h"
#include "shell/world/LayerSetting.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::FrameLoop;
using engine::SceneObject;

// Seconds per physics step. Expected velocities below are force / mass * kStep, so they follow
// this value.
constexpr float kStep = 0.02f;

// One recorded callback: value holds the entity id or the layer, depending on which callback
// stored it.
struct Hit {
    int value;
    glm::vec3 point;
};

class BulletTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        engine::test::EngineTest::SetUp();
        // The shooter is in group 1, so a target needs another group to count as an enemy.
        shooter = SceneObject::Create("shooter")->AddComponent<ColliderData>();
        shooter->Group = 1;
    }
    // A floating target box of side 1 at the origin, with a heavy body so pushes read as small
    // velocities.
    SceneObject* Target(int layer, float mass = 1000.0f) {
        SceneObject* o = SceneObject::Create("target");
        o->SetLayer(layer);
        o->AddComponent<engine::BoxCollider>();
        auto* body = o->AddComponent<engine::Rigidbody>();
        // Without gravity, any velocity a test reads comes from the contact or the push.
        body->SetUseGravity(false);
        body->SetMass(mass);
        return o;
    }
    // A bullet facing +z. Its sphere (r 0.25) just reaches into the target's near face when
    // touching, else it stays clear of it (for hits fed to the handler directly).
    BulletCollider* Bullet(float power = 2.0f, int attack = 3, bool touching = false) {
        SceneObject* o = SceneObject::Create("bullet");
        // Touching gives z = -0.748, so the sphere's front is at -0.498, 0.002 inside the face at
        // -0.5. Otherwise the front is at -4.75, too far away for a real contact to disturb the
        // result.
        o->GetNode().SetPosition({0, 0, touching ? -0.5f - 0.25f + 0.002f : -5.0f});
        auto* b = o->AddComponent<BulletCollider>();
        b->ColliderData = shooter;
        b->Power = power;
        b->Attack = attack;
        b->onCollisionEnter = [this](std::int32_t id, glm::vec3 p) { entityHits.push_back({id, p}); };
        b->onCollisionOtherEnter = [this](std::int32_t layer, glm::vec3 p) {
            otherHits.push_back({layer, p});
        };
        b->onThingDestroy = [this](ThingComponent* t) { destroyed.push_back(t); };
        return b;
    }
    // Feeds one collision entry straight to the handler, as the physics step would.
    static void Hit(BulletCollider* b, SceneObject* target) {
        // One contact in the middle of the target's near face, with the normal pointing back
        // towards the bullet.
        const engine::ContactPoint contact{{0, 0, -0.5f}, {0, 0, -1}, 0};
        engine::Collision c;
        c.collider = target->GetComponent<engine::Collider>();
        c.rigidbody = target->GetComponent<engine::Rigidbody>();
        // The span only refers to the local contact, so the collision is valid no longer than this
        // call.
        c.contacts = std::span(&contact, 1);
        b->OnCollisionEnter(c);
    }

    ColliderData* shooter = nullptr;
    // The global qualifier is needed because the static function Hit hides the struct of that name
    // inside the class.
    std::vector<::Hit> entityHits, otherHits;
    std::vector<ThingComponent*> destroyed;
};

TEST_F(BulletTest, CreationAddsAFrozenBodyAndASmallSphere) {
    BulletCollider* b = Bullet();
    auto* sphere = dynamic_cast<engine::SphereCollider*>(b->Collision.Get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.25f);
    EXPECT_EQ(b->Rigidbody->GetConstraints(), engine::FreezeAll);
    EXPECT_FLOAT_EQ(b->Rigidbody->GetMass(), 1.0f);
    engine::test::EngineTest::StepFrames(10, kStep);
    EXPECT_EQ(b->GetNode().GetPosition(), glm::vec3(0, 0, -5.0f));  // gravity does not move it
}

TEST_F(BulletTest, EntityHitOnRealPhysicsReportsIdAndPushesWithPowerTimes1000) {
    // The contact itself nudges the target too; the push is what a bullet of power 2 adds over one
    // of power 0 in the same set-up.
    auto run = [this](float power) {
        SceneObject* t = Target(LayerSetting::Entity());
        auto* data = t->AddComponent<ColliderData>();
        data->Id = 42;
        data->Group = 2;
        BulletCollider* b = Bullet(power, 3, true);
        FrameLoop::Step(kStep);  // contact: the handler queues the push
        FrameLoop::Step(kStep);  // the push acts for one step
        const glm::vec3 v = t->GetComponent<engine::Rigidbody>()->GetVelocity();
        // Both objects go before the next run, so that it starts from the same empty scene at the
        // origin.
        SceneObject::DestroyImmediate(t);
        SceneObject::DestroyImmediate(&b->GetSceneObject());
        return v;
    };
    const glm::vec3 pushed = run(2.0f);
    // Checked before the run with power 0, which could add entries of its own.
    ASSERT_EQ(entityHits.size(), 1u);  // staying in contact is not a new hit
    EXPECT_EQ(entityHits[0].value, 42);
    EXPECT_NEAR(entityHits[0].point.z, -0.5f, 0.02f);
    EXPECT_TRUE(otherHits.empty());
    const glm::vec3 unpushed = run(0.0f);
    const glm::vec3 push = pushed - unpushed;
    // Power 2 gives a force of 2000. On a mass of 1000 for 0.02 s that adds a speed of 0.04.
    EXPECT_NEAR(glm::length(push), 2000.0f / 1000.0f * kStep, 1e-3f);
    EXPECT_GT(push.z, 0.0f);  // away from the shooter
}

// A hit needs collider data that is valid and of a group other than the shooter's. A super target
// is still reported but is not pushed, so hits and pushes are checked separately.
TEST_F(BulletTest, EntitiesThatAreNotHitTargets) {
    struct Case {
        const char* what;
        int group;
        bool invalid, withData, super;
        size_t hits;
        bool pushed;
    };
    const Case cases[] = {
        {"own group", 1, false, true, false, 0, false},         {"invalid", 2, true, true, false, 0, false},
        {"no collider data", 2, false, false, false, 0, false}, {"super", 2, false, true, true, 1, false},
        {"plain enemy", 2, false, true, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entityHits.clear();
        // Mass 1 instead of the default 1000 makes a push plainly visible in the velocity.
        SceneObject* t = Target(LayerSetting::Entity(), 1.0f);
        if (c.withData) {
            auto* d = t->AddComponent<ColliderData>();
            d->Group = c.group;
            d->Invalid = c.invalid;
            d->IsSuper = c.super;
        }
        BulletCollider* b = Bullet(2.0f);
        Hit(b, t);
        engine::Physics::Simulate(kStep);
        EXPECT_EQ(entityHits.size(), c.hits);
        EXPECT_TRUE(otherHits.empty());
        EXPECT_EQ(glm::length(t->GetComponent<engine::Rigidbody>()->GetVelocity()) > 0.0f, c.pushed);
        SceneObject::DestroyImmediate(t);
        SceneObject::DestroyImmediate(&b->GetSceneObject());
    }
}

// The shooter's data and the entity callback are both preconditions for handling a collision at
// all. Without either, even targets on other layers are ignored.
TEST_F(BulletTest, BulletWithoutOwnDataOrCallbackHitsNothing) {
    SceneObject* t = Target(LayerSetting::Entity(), 1.0f);
    t->AddComponent<ColliderData>()->Group = 2;
    BulletCollider* b = Bullet();
    b->ColliderData = nullptr;
    Hit(b, t);
    EXPECT_TRUE(entityHits.empty());
    b->ColliderData = shooter;
    b->onCollisionEnter = nullptr;
    SceneObject* thing = Target(LayerSetting::Thing(), 1.0f);
    thing->AddComponent<ThingComponent>()->HP = 5;
    // The thing keeps its 5 points and the other callback stays silent, although that callback is
    // still set: the missing entity callback alone stops the handler.
    Hit(b, thing);
    EXPECT_TRUE(otherHits.empty());
    EXPECT_EQ(thing->GetComponent<ThingComponent>()->HP, 5);
}

// Every hit takes the attack value of 3 until the thing is used up: 5, 2, -1. The points may fall
// below zero, and a later hit neither lowers them further nor fires the destroy callback again.
TEST_F(BulletTest, ThingsLoseHpOnceAndFireDestroyOnce) {
    SceneObject* t = Target(LayerSetting::Thing(), 1.0f);
    auto* thing = t->AddComponent<ThingComponent>();
    thing->HP = 5;
    BulletCollider* b = Bullet(2.0f, 3);
    Hit(b, t);
    EXPECT_EQ(thing->HP, 2);
    EXPECT_TRUE(destroyed.empty());
    Hit(b, t);
    EXPECT_EQ(thing->HP, -1);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], thing);
    Hit(b, t);
    EXPECT_EQ(thing->HP, -1);
    EXPECT_EQ(destroyed.size(), 1u);
    ASSERT_EQ(otherHits.size(), 3u);  // every thing hit is also an "other" hit
    EXPECT_EQ(otherHits[0].value, LayerSetting::Thing());
    EXPECT_TRUE(entityHits.empty());
}

TEST_F(BulletTest, ThingPushIsPowerTimes15AndOtherLayersOnlyReport) {
    // No thing component is attached: the push depends on the layer and the body, not on hit
    // points.
    SceneObject* t = Target(LayerSetting::Thing(), 1.0f);
    BulletCollider* b = Bullet(2.0f);
    Hit(b, t);
    engine::Physics::Simulate(kStep);
    // Power 2 times 15 is a force of 30, which gives mass 1 a speed of 0.6 after one step.
    EXPECT_NEAR(glm::length(t->GetComponent<engine::Rigidbody>()->GetVelocity()), 30.0f * kStep, 1e-3f);

    SceneObject* wall = Target(LayerSetting::Obstacle(), 1.0f);
    Hit(b, wall);
    engine::Physics::Simulate(kStep);
    EXPECT_FLOAT_EQ(glm::length(wall->GetComponent<engine::Rigidbody>()->GetVelocity()), 0.0f);
    ASSERT_EQ(otherHits.size(), 2u);
    EXPECT_EQ(otherHits[1].value, LayerSetting::Obstacle());
}

TEST_F(BulletTest, DropItemReportsTheNumberNamingWhatEnters) {
    SceneObject* pickup = SceneObject::Create("pickup");
    auto* box = pickup->AddComponent<engine::BoxCollider>();
    box->SetTrigger(true);
    auto* drop = pickup->AddComponent<DropItemComponent>();
    std::vector<int> got;
    drop->onTriggerEnter = [&](std::int32_t k) { got.push_back(k); };
    // On the real physics world: a body named 17 moves into the trigger.
    SceneObject* walker = SceneObject::Create("17");
    walker->GetNode().SetPosition({-3, 0, 0});
    walker->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
    auto* body = walker->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity({10, 0, 0});
    // 20 steps make 0.4 s, in which the walker covers 4 units from x = -3 to 1 and so passes right
    // through the trigger. One report is expected for the whole crossing.
    engine::test::EngineTest::StepFrames(20, kStep);
    EXPECT_EQ(got, std::vector<int>{17});

    // The whole name must be a number that fits 32 bits. A sign is accepted, but zero, trailing
    // letters, an empty name and an overflowing value are not reported.
    const std::pair<const char*, std::vector<int>> names[] = {
        {"0", {}}, {"-3", {-3}}, {"+8", {8}}, {"abc", {}}, {"12x", {}}, {"", {}}, {"99999999999", {}},
    };
    for (const auto& [name, expected] : names) {
        SCOPED_TRACE(name);
        got.clear();
        SceneObject* other = SceneObject::Create(name);
        // Calls the handler directly, so these objects need neither a body nor a movement into the
        // trigger.
        drop->OnTriggerEnter(*other->AddComponent<engine::SphereCollider>());
        EXPECT_EQ(got, expected);
        SceneObject::DestroyImmediate(other);
    }
}

}  // namespace
